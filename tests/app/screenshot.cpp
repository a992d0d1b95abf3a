// kelvora_screenshot: seeds a fresh SQLite database with an installation scenario (the
// administrator's password given, the other placeholders at their defaults), starts kelvora
// on it on the current X display and saves a PNG of the screen once the configured window is
// shown and its picture has settled.
// scripts/screenshot.sh runs it on a virtual screen.
#include "db/baza.h"
#include "installer/corvaleninstaller.h"
#include "pos/users/user.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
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

bool seed(const QString &file, const QString &scenario, const QString &password)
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
    }
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return seeded;
}

// Reads the program's merged output until a line holds every fragment.
bool waitForLine(QProcess &program, const QStringList &fragments, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!program.canReadLine() && !program.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        while (program.canReadLine()) {
            const QString line = QString::fromLocal8Bit(program.readLine());
            bool all = true;
            for (const QString &fragment : fragments)
                all = all && line.contains(fragment);
            if (all)
                return true;
        }
    }
    return false;
}

// The screen once two grabs half a second apart are equal (the window has been drawn), or
// the last grab when the time is up.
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
        if ((!previous.isNull() && current == previous) || clock.elapsed() > timeoutMs)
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
    parser.addOption({QStringLiteral("program"), QStringLiteral("The kelvora binary."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("Scenario to seed (default kelvora)."),
                      QStringLiteral("name"), QStringLiteral("kelvora")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("The PNG to write."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("The administrator's password (default kelvora)."),
                      QStringLiteral("text"), QStringLiteral("kelvora")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("program")) || !parser.isSet(QStringLiteral("out"))) {
        err() << "kelvora_screenshot: --program and --out are required\n";
        return 2;
    }

    QTemporaryDir work;
    const QString database = work.filePath(QStringLiteral("kelvora.db"));
    if (!work.isValid() || !seed(database, parser.value(QStringLiteral("scenario")), parser.value(QStringLiteral("password")))) {
        err() << "kelvora_screenshot: the scenario could not be seeded\n";
        return 1;
    }

    QProcess kelvora;
    kelvora.setWorkingDirectory(work.path());
    kelvora.setProcessChannelMode(QProcess::MergedChannels);
    kelvora.start(parser.value(QStringLiteral("program")),
                  {QStringLiteral("--multiple"), QStringLiteral("--db-type"), QStringLiteral("QSQLITE"),
                   QStringLiteral("--db-name"), database});
    const bool shown = kelvora.waitForStarted(10000)
                       && waitForLine(kelvora, {QStringLiteral("Invoke success"), QStringLiteral("\"show\"")}, 60000);
    int result = 0;
    if (!shown) {
        err() << "kelvora_screenshot: kelvora did not show its window\n" << kelvora.readAll();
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
