// The application object's own services: the tilde-frame checksum, the clipboard, the
// connections and commands it makes on request, the test sound and the check of an SQLite
// database file before anything is written into it.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/object.h"
#include "logcapture.h"
#include "tempworkdir.h"
#include "usersfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}
} // namespace

class TestMainApp : public QObject
{
    Q_OBJECT

    // One application object for the process, as the program has; the main window finds it.
    MainApp *app = nullptr;

private slots:
    void initTestCase() { app = new MainApp(nullptr); }
    void init() { Object::objectMap.clear(); }

    // "~" starts the sum, every byte is xor-ed in, "\r" ends it and lifts it into the
    // printable range.
    void checksumOfATildeFrame_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("sum");
        QTest::newRow("printable as it is") << QByteArray("~AV pg\r") << int('A' ^ 'V' ^ ' ' ^ 'p' ^ 'g');
        QTest::newRow("below blank") << QByteArray("~AB\r") << (('A' ^ 'B') + 32);
        QTest::newRow("126 becomes a") << QByteArray("~p\x0e\r") << int('a');
        QTest::newRow("127 becomes b") << QByteArray("~p\x0f\r") << int('b');
        QTest::newRow("tilde starts anew") << QByteArray("~xyz~A\r") << int('A');
    }
    void checksumOfATildeFrame()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, sum);
        LogCapture log;
        log.setQuiet(true);
        for (const char c : frame)
            app->salji(uchar(c));
        QCOMPARE(int(MainApp::sumatx), sum);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Suma tx")), 1);
        QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("Suma tx %1").arg(sum)), qPrintable(log.texts(QtDebugMsg).join('\n')));
    }

    void clipboardChangesOnlyOnANewText()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("staro"));
        QSignalSpy changed(app, &MainApp::clipboardTextChanged);
        app->setClipboardText(QStringLiteral("novo"));
        app->setClipboardText(QStringLiteral("novo"));
        QCOMPARE(app->getClipboardText(), QStringLiteral("novo"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("novo"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("novo"));
    }

    // A connection named by paths and signatures; an unknown path connects nothing.
    void connectionsByPath()
    {
        QTimer timer;
        Object::registerObject(QStringLiteral("/timer"), &timer);
        Object::registerObject(QStringLiteral("/receiver"), app);
        QSignalSpy cleared(app, &MainApp::clipboardTextChanged);
        app->makeConnection(QStringLiteral("/timer"), QStringLiteral(SIGNAL(objectNameChanged(QString))),
                           QStringLiteral("/receiver"), QStringLiteral(SIGNAL(clipboardTextChanged(QString))));
        app->makeConnection(QStringLiteral("/none"), QStringLiteral(SIGNAL(objectNameChanged(QString))),
                           QStringLiteral("/receiver"), QStringLiteral(SIGNAL(clipboardTextChanged(QString))));
        timer.setObjectName(QStringLiteral("Poll"));
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().first().toString(), QStringLiteral("Poll"));
    }

    // A later start of the program sends the code word: the window comes up; other words
    // are only logged.
    void aSecondStartRaisesTheWindow()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        UsersFixture users(db);
        auto *window = new MainWindow;
        window->setObjectName(QStringLiteral("POS"));
        Object::registerObject(QStringLiteral("/gui"), window);
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(!window->isVisible());
        app->serverCommand("nesto");
        QVERIFY(!window->isVisible());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("nepoznata naredba za instancu")));
        app->serverCommand("kelvora");
        QVERIFY(window->isVisible());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("prozor podignut")));
        delete window;
    }

    // The player outlives the call: the stand-in program finishes its work.
    void testSoundPlaysToTheEnd()
    {
        TempWorkDir dir;
        const QString marker = dir.filePath(QStringLiteral("played"));
        const QString player = writeFile(dir.filePath(QStringLiteral("player.sh")),
                                         QStringLiteral("#!/bin/sh\nsleep 1\necho \"$1\" > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        app->setProperty("audioPlayer", player);
        LogCapture log;
        log.setQuiet(true);
        app->testAudio();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
        QFile played(marker);
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll().trimmed(), QByteArray("./audio/laser.wav"));
    }

    void sqliteFileProblems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QByteArray header("SQLite format 3", 16);
        header.append(QByteArray(84, '\0'));
        header[16] = 0x10; // 4096-byte pages
        header[31] = 3;    // three pages
        header[27] = header[95] = 1;
        QTest::newRow("new file") << "new.db" << QByteArray() << QString();
        QTest::newRow("memory") << ":memory:" << QByteArray() << QString();
        QTest::newRow("missing folder") << "no/such/k.db" << QByteArray() << "folder";
        QTest::newRow("random bytes") << "x.db" << QByteArray(4096, '\x5a') << "nije SQLite baza";
        QTest::newRow("short") << "x.db" << QByteArray("SQLite") << "nije SQLite baza";
        QTest::newRow("whole") << "x.db" << header + QByteArray(3 * 4096 - 100, '\0') << QString();
        QTest::newRow("cut short") << "x.db" << header + QByteArray(4096, '\0') << "skracen";
    }
    void sqliteFileProblems()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        TempWorkDir dir;
        if (!bytes.isEmpty())
            writeFile(dir.filePath(name), bytes);
        const QString found = MainApp::sqliteFileProblem(name == ":memory:" ? name : dir.filePath(name));
        QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.contains(problem), qPrintable(found));
        if (!bytes.isEmpty()) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
    }
};

QTEST_MAIN(TestMainApp)
#include "tst_mainapp.moc"
