// kelvora_screenshot: seeds a fresh SQLite database with an installation scenario (the
// administrator's password given, the other placeholders at their defaults), starts kelvora
// on it on the current X display and saves a PNG of the screen once the configured window is
// shown and its picture has settled.
// A mode (--mode) names a picture of the user's guide: its scenario, the demonstration rows
// put into the throwaway database after it (SQL kept in this tool's resources, which may add
// call texts that open the window to show) and the call whose success means it is drawn.
// scripts/screenshot.sh runs it on a virtual screen.
#include "db/baza.h"
#include "installer/corvaleninstaller.h"
#include "pos/users/user.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

/// One picture of the user's guide.
struct ScreenshotMode
{
    const char *name;
    const char *scenario;
    QStringList demoScripts;
    const char *readyCall;
    /// A window the call opens on its own, which is then laid over the whole screen (there
    /// is no window manager to place it); null when the picture is of the main window.
    const char *ownWindowTitle;
};

const QList<ScreenshotMode> &screenshotModes()
{
    static const QList<ScreenshotMode> modes {
        { "sales-screen", "pos", { ":/screenshot/shop.sql", ":/screenshot/sales-screen.sql" }, "read", nullptr },
        { "document-browser",
          "pos",
          { ":/screenshot/shop.sql", ":/screenshot/document-browser.sql" },
          "showDocumentSearch",
          "Pretraga dokumenata" },
        { "access-administration", "kelvora", { ":/screenshot/access-administration.sql" }, "cardRead", nullptr },
    };
    return modes;
}

const ScreenshotMode *screenshotMode(const QString &name)
{
    for (const ScreenshotMode &mode : screenshotModes()) {
        if (name == QLatin1String(mode.name))
            return &mode;
    }
    return nullptr;
}

// Runs one demonstration script of this tool's resources; a missing one is an error, not
// an empty script.
bool runDemoScript(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "kelvora_screenshot: cannot read " << resource << "\n";
        return false;
    }
    if (!Baza::instance()->dbExec(QString::fromUtf8(file.readAll()))) {
        err() << "kelvora_screenshot: " << resource << " failed\n";
        return false;
    }
    return true;
}

bool seed(const QString &file, const QString &scenario, const QStringList &demoScripts, const QString &password)
{
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    Baza::installer.insert(CorvalenInstaller::adminPasswordLabel, User::hashPassword(password));
    // The placeholder form is accepted as it comes: every placeholder keeps its default.
    Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
    bool seeded = false;
    {
        QSqlDatabase db = Baza::instance()->threadConnection();
        seeded = db.isOpen() && Baza::instance()->dbInitScenario(scenario);
        for (const QString &script : demoScripts)
            seeded = seeded && runDemoScript(script);
    }
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return seeded;
}

// Reads the program's merged output until a line holds every fragment; the last lines read
// are kept in `tail` to say why when none does.
bool waitForLine(QProcess &program, const QStringList &fragments, int timeoutMs, QStringList &tail)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!program.canReadLine() && !program.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        while (program.canReadLine()) {
            const QString line = QString::fromLocal8Bit(program.readLine());
            tail << line;
            if (tail.size() > 40)
                tail.removeFirst();
            bool all = true;
            for (const QString &fragment : fragments)
                all = all && line.contains(fragment);
            if (all)
                return true;
        }
    }
    return false;
}

// Lays the window titled `title` over the whole screen through xdotool (which waits until it
// is shown); false when that fails. A window that goes away while xdotool walks the tree
// fails its search, which is then tried again. The program's output is drained meanwhile,
// so that it never waits on a full pipe.
bool coverScreenWith(QProcess &program, const QString &xdotool, const QString &title)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    const QStringList arguments { QStringLiteral("search"),
                                  QStringLiteral("--sync"),
                                  QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"),
                                  QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'),
                                  QStringLiteral("windowmove"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("windowsize"),
                                  QString::number(size.width()),
                                  QString::number(size.height()) };
    QString failure;
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(xdotool, arguments);
        QDeadlineTimer deadline(30000);
        while (!tool.waitForFinished(100) && tool.state() != QProcess::NotRunning && !deadline.hasExpired())
            program.readAll();
        if (tool.state() == QProcess::NotRunning && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
            return true;
        failure = tool.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(tool.readAll());
        tool.kill();
        tool.waitForFinished(5000);
        program.waitForFinished(200);
        program.readAll();
    }
    err() << "kelvora_screenshot: " << xdotool << " could not place \"" << title << "\": " << failure << "\n";
    return false;
}

// Whether a grab is one flat colour: the screen before the window has drawn anything (a
// slow start, such as a build with the sanitizers, shows it for more than half a second).
bool flat(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// The screen once two grabs half a second apart are equal and not one flat colour (the window
// has been drawn), or the last grab when the time is up.
QImage settledScreen(QProcess &program, int timeoutMs)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QImage previous;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        program.waitForFinished(500);
        program.readAll();
        const QImage current = screen->grabWindow(0).toImage();
        if ((!previous.isNull() && current == previous && !flat(current)) || clock.elapsed() > timeoutMs)
            return current;
        previous = current;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Starts kelvora on a seeded scenario and saves a screenshot."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("program"), QStringLiteral("The kelvora binary."), QStringLiteral("path") });
    parser.addOption({ QStringLiteral("scenario"), QStringLiteral("Scenario to seed (default kelvora)."),
                       QStringLiteral("name"), QStringLiteral("kelvora") });
    parser.addOption({ QStringLiteral("out"), QStringLiteral("The PNG to write."), QStringLiteral("file") });
    parser.addOption(
        { QStringLiteral("mode"),
          QStringLiteral("A picture of the user's guide: sales-screen, document-browser or access-administration "
                         "(its scenario replaces --scenario)."),
          QStringLiteral("name") });
    parser.addOption({ QStringLiteral("list-modes"), QStringLiteral("Prints the modes' names, one a line.") });
    parser.addOption({ QStringLiteral("xdotool"), QStringLiteral("The xdotool program (default xdotool)."),
                       QStringLiteral("path"), QStringLiteral("xdotool") });
    parser.addOption({ QStringLiteral("password"), QStringLiteral("The administrator's password (default kelvora)."),
                       QStringLiteral("text"), QStringLiteral("kelvora") });
    parser.process(app);
    if (parser.isSet(QStringLiteral("list-modes"))) {
        QTextStream out(stdout);
        for (const ScreenshotMode &mode : screenshotModes())
            out << mode.name << "\n";
        return 0;
    }
    if (!parser.isSet(QStringLiteral("program")) || !parser.isSet(QStringLiteral("out"))) {
        err() << "kelvora_screenshot: --program and --out are required\n";
        return 2;
    }

    QString scenario = parser.value(QStringLiteral("scenario"));
    QStringList demoScripts;
    QString readyCall = QStringLiteral("show");
    QString ownWindowTitle;
    if (parser.isSet(QStringLiteral("mode"))) {
        const ScreenshotMode *mode = screenshotMode(parser.value(QStringLiteral("mode")));
        if (!mode) {
            err() << "kelvora_screenshot: unknown mode " << parser.value(QStringLiteral("mode")) << "\n";
            return 2;
        }
        scenario = QString::fromLatin1(mode->scenario);
        demoScripts = mode->demoScripts;
        readyCall = QString::fromLatin1(mode->readyCall);
        ownWindowTitle = QString::fromUtf8(mode->ownWindowTitle);
    }

    QTemporaryDir work;
    const QString database = work.filePath(QStringLiteral("kelvora.db"));
    if (!work.isValid() || !seed(database, scenario, demoScripts, parser.value(QStringLiteral("password")))) {
        err() << "kelvora_screenshot: the scenario could not be seeded\n";
        return 1;
    }

    QProcess kelvora;
    kelvora.setWorkingDirectory(work.path());
    kelvora.setProcessChannelMode(QProcess::MergedChannels);
    // The program runs in the work folder: a path given relative to ours is made absolute.
    kelvora.start(QFileInfo(parser.value(QStringLiteral("program"))).absoluteFilePath(),
                  { QStringLiteral("--multiple"), QStringLiteral("--db-type"), QStringLiteral("QSQLITE"),
                    QStringLiteral("--db-name"), database });
    QStringList tail;
    const bool shown = kelvora.waitForStarted(10000)
        && waitForLine(kelvora, { QStringLiteral("Invoke success"), QLatin1Char('"') + readyCall + QLatin1Char('"') },
                       60000, tail);
    int result = 0;
    if (!shown) {
        err() << "kelvora_screenshot: kelvora did not show its window (" << kelvora.errorString()
              << "); its last lines:\n"
              << tail.join(QString()) << kelvora.readAll();
        result = 1;
    } else if (!ownWindowTitle.isEmpty()
               && !coverScreenWith(kelvora, parser.value(QStringLiteral("xdotool")), ownWindowTitle)) {
        result = 1;
    } else if (!settledScreen(kelvora, 20000).save(parser.value(QStringLiteral("out")), "PNG")) {
        err() << "kelvora_screenshot: cannot write " << parser.value(QStringLiteral("out")) << "\n";
        result = 1;
    }
    kelvora.terminate();
    if (!kelvora.waitForFinished(10000))
        kelvora.kill();
    kelvora.waitForFinished(5000);
    return result;
}
