// kelvora_screenshot: seeds a fresh SQLite database with an installation scenario (the
// administrator's password given, the other placeholders at their defaults), starts kelvora
// on it on the current X display and saves a PNG of the screen once the configured window is
// shown and its picture has settled.
// A mode (--mode) names a picture of the user's guide: its scenario (or none: an empty
// database, on which the program starts with its installer), the demonstration rows put into
// the throwaway database after it (SQL kept in this tool's resources, which may add call
// texts that open the window to show; rows that need the current schema go in after the
// database update the program would otherwise make at its start), files put into the
// program's working folder, the call whose success means it is drawn, and the keys typed
// into it before the picture.
// scripts/screenshot.sh runs it on a virtual screen.
#include "db/baza.h"
#include "installer/corvaleninstaller.h"
#include "net/updater.h"
#include "trade/users/user.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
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
    /// The scenario seeded before the start; null leaves the database empty, so that the
    /// program starts with its installer.
    const char *scenario;
    QStringList demoScripts;
    /// The call whose success in the program's log means the screen is ready; null when
    /// only a window of the program's own is waited for.
    const char *readyCall;
    /// A window the program opens on its own, which is then laid over the whole screen (there
    /// is no window manager to place it); null when the picture is of the main window.
    const char *ownWindowTitle;
    /// What the cashier or the operator types once the screen is ready: xdotool commands, run
    /// in turn (%PID stands for the program's process id).
    QList<QStringList> keys;
    /// Files of this tool's resources copied into the program's working folder (resource,
    /// path in the folder), such as a station's configuration file.
    QList<QPair<QString, QString>> workFiles;
    /// Whether the database is brought to the current version before the demonstration
    /// rows, which then may fill the columns the update adds (the access centre's stays
    /// carry the installation's active mask and the area they are in).
    bool updatedFirst = false;
};

// xdotool's search for the shown window titled `title`, waiting until there is one.
QStringList findWindowNamed(const QString &title)
{
    return { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$') };
}

// xdotool's arguments that give the keyboard focus to the window titled `title`, once it is
// shown (no window manager gives it).
QStringList focusWindowNamed(const char *title)
{
    return findWindowNamed(QString::fromUtf8(title)) + QStringList { QStringLiteral("windowfocus"), QStringLiteral("--sync") };
}

// The same for the program's main window, whose title is the user's name.
QStringList focusMainWindow()
{
    return { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QStringLiteral("%PID"), QStringLiteral("--name"), QStringLiteral("."),
             QStringLiteral("windowfocus"), QStringLiteral("--sync") };
}

QStringList xdo(std::initializer_list<const char *> words)
{
    QStringList arguments;
    for (const char *word : words)
        arguments << QString::fromUtf8(word);
    return arguments;
}

const QList<ScreenshotMode> &screenshotModes()
{
    // The sale in progress: the sales screen's four lines scanned, the coffee at its action
    // price, the payments tab open on cash. F3 moves to the next way of paying, the card (the
    // shop takes no other: so the card is reached whatever ids the ways of paying have), F4
    // takes the shop's one card terminal, the card's last four digits go in as the reference
    // and Enter takes the unpaid amount as the card payment.
    static const QList<QStringList> cardPayment { focusMainWindow(),        xdo({ "sleep", "1" }),
                                                  xdo({ "key", "F3" }),     xdo({ "key", "F4" }),
                                                  xdo({ "type", "4821" }),  xdo({ "key", "Return" }),
                                                  xdo({ "key", "Return" }), xdo({ "sleep", "1" }) };
    static const QList<ScreenshotMode> modes {
        { "sales-screen", "pos", { ":/screenshot/shop.sql", ":/screenshot/sales-screen.sql" }, "read", nullptr, {}, {} },
        { "document-browser",
          "pos",
          { ":/screenshot/shop.sql", ":/screenshot/document-browser.sql" },
          "showDocumentSearch",
          "Pretraga dokumenata",
          {},
          {} },
        { "access-administration",
          "kelvora",
          { ":/screenshot/access-administration.sql" },
          "cardRead",
          nullptr,
          {},
          {} },
        // The first start on an empty database: the installer's list of scenarios.
        { "installer-scenario", nullptr, {}, nullptr, "Instalacija", {}, {} },
        // The installer on: the shop's scenario chosen by typing its name, the administrator's
        // password twice, then the scenario's own form with its defaults.
        { "installer-configuration",
          nullptr,
          {},
          nullptr,
          "Konfiguracija aplikacije",
          { focusWindowNamed("Instalacija"), xdo({ "type", "--delay", "100", "pos" }), xdo({ "key", "Return" }),
            xdo({ "sleep", "1" }), xdo({ "type", "kelvora" }), xdo({ "key", "Tab" }), xdo({ "type", "kelvora" }),
            xdo({ "key", "Return" }) },
          {} },
        { "sale",
          "pos",
          { ":/screenshot/shop.sql", ":/screenshot/sales-screen.sql", ":/screenshot/sale.sql" },
          "setCash",
          nullptr,
          cardPayment + QList<QStringList> { xdo({ "key", "shift+F12" }) },
          {} },
        { "payment", "pos", { ":/screenshot/shop.sql", ":/screenshot/sales-screen.sql", ":/screenshot/sale.sql" }, "setCash", nullptr, cardPayment, {} },
        { "fiscal-printer",
          "pos",
          { ":/screenshot/shop.sql", ":/screenshot/fiscal-printer.sql" },
          "showInfoForm",
          "Fiskalni štampač - status",
          {},
          {} },
        // The summary of today's sales the receipt printer of an e-fiscal till prints as its
        // X report, shown for the cashier's confirmation first; the preview is modal, so only
        // its window is waited for.
        { "x-report",
          "pos-demo",
          { ":/screenshot/shop.sql", ":/screenshot/x-report.sql" },
          nullptr,
          "Fiskalni izvještaj",
          {},
          {} },
        { "fuel-sales",
          "pos",
          { ":/screenshot/shop.sql", ":/screenshot/fuel-sales.sql" },
          "selectDocument",
          nullptr,
          {},
          { { ":/screenshot/petrol-station.json", "data/petrol/config.json" } } },
        // The holders of the administration's picture, three of them inside.
        { "access-centre",
          "kelvora",
          { ":/screenshot/access-administration.sql", ":/screenshot/access-centre.sql" },
          "show",
          nullptr,
          {},
          {},
          true },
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

// Brings the database to the current version, as the program's updater does at its start;
// the migrations run in the database's folder, where the program keeps its files.
bool update(const QString &file)
{
    const QString here = QDir::currentPath();
    QDir::setCurrent(QFileInfo(file).absolutePath());
    bool updated = false;
    {
        Updater updater;
        updated = updater.dbVersion() == Updater::targetDbVersion;
    }
    QDir::setCurrent(here);
    if (!updated)
        err() << "kelvora_screenshot: the database could not be updated\n";
    return updated;
}

bool seed(const QString &file, const QString &scenario, const QStringList &demoScripts, const QString &password,
          bool updatedFirst)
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
        if (updatedFirst)
            seeded = seeded && update(file);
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

// Runs xdotool with `arguments`; false, said on stderr, when that fails. A search waits
// until its window is shown; a window that goes away while xdotool walks the tree fails
// the search, which is then tried again (other commands, such as typing, run once). The
// program's output is drained meanwhile, so that it never waits on a full pipe.
bool runXdotool(QProcess &program, const QString &xdotool, const QStringList &arguments)
{
    const int attempts = arguments.value(0) == QLatin1String("search") ? 10 : 1;
    QString failure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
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
    err() << "kelvora_screenshot: " << xdotool << " " << arguments.join(QLatin1Char(' ')) << " failed: " << failure
          << "\n";
    return false;
}

// Lays the window titled `title` over the whole screen once it is shown, above the main
// window (a window the program opens without a parent may come up under it).
bool coverScreenWith(QProcess &program, const QString &xdotool, const QString &title)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return runXdotool(program, xdotool,
                      findWindowNamed(title)
                          + QStringList { QStringLiteral("windowmove"), QStringLiteral("0"), QStringLiteral("0"),
                                          QStringLiteral("windowsize"), QString::number(size.width()),
                                          QString::number(size.height()), QStringLiteral("windowraise") });
}

// Types the mode's keys into the running program, in turn.
bool typeKeys(QProcess &program, const QString &xdotool, const QList<QStringList> &keys)
{
    for (QStringList arguments : keys) {
        arguments.replaceInStrings(QStringLiteral("%PID"), QString::number(program.processId()));
        if (!runXdotool(program, xdotool, arguments))
            return false;
    }
    return true;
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
          QStringLiteral("A picture of the user's guide, one of those --list-modes prints (its scenario replaces "
                         "--scenario)."),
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
    QList<QStringList> keys;
    QList<QPair<QString, QString>> workFiles;
    bool updatedFirst = false;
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
        keys = mode->keys;
        workFiles = mode->workFiles;
        updatedFirst = mode->updatedFirst;
    }

    // The program passes over a scenario it has no script for; here that is a mistyped name
    // (a picture's mode given as a scenario), told at once instead of an empty program.
    for (const QString &name : scenario.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!QFile::exists(QStringLiteral(":/sql/sql/QSQLITE/") + name.trimmed() + QStringLiteral(".sql"))) {
            err() << "kelvora_screenshot: no scenario \"" << name.trimmed() << "\" for SQLite (a picture is --mode)\n";
            return 1;
        }
    }
    QTemporaryDir work;
    const QString database = work.filePath(QStringLiteral("kelvora.db"));
    // Without a scenario the database stays empty, as on a first start.
    if (!work.isValid()
        || (!scenario.isEmpty() && !seed(database, scenario, demoScripts, parser.value(QStringLiteral("password")), updatedFirst))) {
        err() << "kelvora_screenshot: the scenario could not be seeded\n";
        return 1;
    }
    for (const auto &file : qAsConst(workFiles)) {
        const QString target = work.filePath(file.second);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file.first, target)) {
            err() << "kelvora_screenshot: cannot write " << target << "\n";
            return 1;
        }
    }

    QProcess kelvora;
    kelvora.setWorkingDirectory(work.path());
    kelvora.setProcessChannelMode(QProcess::MergedChannels);
    // The program runs in the work folder: a path given relative to ours is made absolute.
    kelvora.start(QFileInfo(parser.value(QStringLiteral("program"))).absoluteFilePath(),
                  { QStringLiteral("--multiple"), QStringLiteral("--db-type"), QStringLiteral("QSQLITE"),
                    QStringLiteral("--db-name"), database });
    QStringList tail;
    // Without a call to wait for, the window the mode waits for says the program is up.
    const bool shown = kelvora.waitForStarted(10000)
        && (readyCall.isEmpty()
            || waitForLine(kelvora, { QStringLiteral("Invoke success"), QLatin1Char('"') + readyCall + QLatin1Char('"') },
                           60000, tail));
    const QString xdotool = parser.value(QStringLiteral("xdotool"));
    int result = 0;
    if (!shown) {
        err() << "kelvora_screenshot: kelvora did not show its window (" << kelvora.errorString()
              << "); its last lines:\n"
              << tail.join(QString()) << kelvora.readAll();
        result = 1;
    } else if (!typeKeys(kelvora, xdotool, keys)) {
        result = 1;
    } else if (!ownWindowTitle.isEmpty() && !coverScreenWith(kelvora, xdotool, ownWindowTitle)) {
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
