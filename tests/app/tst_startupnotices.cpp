// Faults the program sells on with, said at the start as a shop sees it: the built program,
// started with its screens (offscreen), shows the start-up message over a log folder it
// cannot write and over a database a newer program has migrated, and goes on running.
#include "tempworkdir.h"
#include "testdatabase.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QString kProgram = QStringLiteral(KELVORA_BINARY);

QStringList arguments(const TestDatabase &db)
{
    return { "--multiple", "--db-type", db.driverName(), "--db-name", db.name() };
}

QProcessEnvironment offscreen(const TempWorkDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*.debug=false"));
    // The till's own settings stay in the test's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    return env;
}

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning().noquote() << sql << q.lastError().text();
    return false;
}
} // namespace

class TestStartupNotices : public QObject
{
    Q_OBJECT

private slots:
    void theStartSaysWhatTheShopMustMend_data()
    {
        QTest::addColumn<bool>("logFolderBlocked");
        QTest::addColumn<bool>("newerDatabase");
        QTest::addColumn<QString>("words");
        QTest::newRow("a log folder it cannot write") << true << false << "Dnevnik programa se ne moze pisati (";
        QTest::newRow("a database from a newer program")
            << false << true << "Baza je novija od programa (verzija 20990101000000): a";
    }
    void theStartSaysWhatTheShopMustMend()
    {
        QFETCH(bool, logFolderBlocked);
        QFETCH(bool, newerDatabase);
        QFETCH(QString, words);
        KELVORA_TEST_DATABASE(database, TestDatabase::SQLite);
        TempWorkDir dir;
        {
            // As an installation does: the first start makes the schema and, finding nothing
            // configured and no screen for the installer, ends.
            QProcess first;
            first.setWorkingDirectory(dir.path());
            first.setProcessEnvironment(offscreen(dir));
            first.start(kProgram, QStringList { "--no-gui" } + arguments(database));
            QVERIFY(first.waitForFinished(60000));
            QCOMPARE(first.exitCode(), 1);
        }
        {
            // The two objects the case needs: the log and the updater.
            QSqlDatabase db = database.open(QStringLiteral("seed"));
            QVERIFY(db.isOpen());
            QVERIFY(exec(db,
                         "INSERT INTO object (id, path, `group`, class, name, active) VALUES "
                         "(1, '/log', 'kelvora', 'MessageHandler', 'Log', 1), "
                         "(2, '/updater', 'kelvora', 'Updater', 'Updater', 1)"));
            if (newerDatabase)
                QVERIFY(exec(db, "INSERT INTO migration (version, apply_time) VALUES ('20990101000000', 1)"));
            db.close();
        }
        if (logFolderBlocked) {
            // A file where the folder should be: no folder can be made and no file opened in
            // it, whoever the program runs as.
            QFile blocker(dir.path() + QStringLiteral("/log"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessEnvironment(offscreen(dir));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kProgram, arguments(database));
        QVERIFY(program.waitForStarted(10000));
        QString printed;
        QString shown;
        QElapsedTimer timer;
        timer.start();
        while (shown.isEmpty() && program.state() == QProcess::Running && timer.elapsed() < 60000) {
            program.waitForReadyRead(200);
            printed += QString::fromLatin1(program.readAll());
            for (const QString &line : printed.split(QLatin1Char('\n')))
                if (line.contains(QLatin1String("Poruka pri pokretanju:")))
                    shown = line;
        }
        const bool running = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(15000))
            program.kill();
        QVERIFY2(shown.contains(words), qPrintable(printed.right(3000)));
        // Shown, and the program sells on.
        QVERIFY(running);
    }
};

QTEST_GUILESS_MAIN(TestStartupNotices)
#include "tst_startupnotices.moc"
