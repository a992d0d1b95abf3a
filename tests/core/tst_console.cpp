// The standard-input console and the copying of built-in resources to disk.
#include "core/console.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <cstdio>
#include <unistd.h>

namespace {
// The flush moves bytes still held in the stdio buffer to the file and the rewind puts the shared
// position back at 0, because C does not allow reading straight after writing on one stream. An
// empty file gives an empty array.
QByteArray readAll(FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray out;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, int(n));
    return out;
}
} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void echoesLinesAndQuitsOnce()
    {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        FILE *in = fdopen(fds[0], "r");
        FILE *out = std::tmpfile();
        Console console;
        console.setStreams(in, out);
        QSignalSpy quit(&console, &Console::quit);

        // Only the exact line "quit" ends the console: "Quit" differs in case and " quit" has a
        // leading space, so both are echoed, as is the empty line.
        const QByteArray typed = "Quit\n\n quit\nquit\n";
        QCOMPARE(write(fds[1], typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
        QTRY_COMPARE(quit.count(), 1);
        // The "> " prompt follows each echo, so the goodbye stands on the line of the third
        // prompt.
        QCOMPARE(readAll(out), QByteArray("Echo: Quit\n> Echo: \n> Echo:  quit\n> Good bye!\n"));
        // The write end stays open until here, so the quit above came from the typed word and not
        // from the end of input.
        close(fds[1]);
        std::fclose(in);
        std::fclose(out);
    }

    void theEndOfInputSaysGoodbyeOnce()
    {
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        FILE *in = fdopen(fds[0], "r");
        FILE *out = std::tmpfile();
        Console console;
        console.setStreams(in, out);
        QSignalSpy quit(&console, &Console::quit);
        // Closing the only write end makes the read end report end of file.
        close(fds[1]);
        QTRY_COMPARE(quit.count(), 1);
        // A pipe at end of file stays readable, so the event loop gets another 100 ms in which a
        // second quit would show.
        QTest::qWait(100);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(readAll(out), QByteArray("Good bye!\n"));
        std::fclose(in);
        std::fclose(out);
    }

    void requireFileCopiesOnlyWhatIsMissing()
    {
        TempWorkDir dir;
        LogCapture log;
        ResourceBrowser::requireFile(QStringLiteral("/RES/"), QStringLiteral("Error.png"));
        QVERIFY(log.contains(QtDebugMsg, "Kopiranje iz resursa  \":/RES/Error.png\"  =>"));
        // QFile::copy does not create folders, so the copy fails while RES is absent from the work
        // folder.
        QVERIFY(log.texts(QtDebugMsg).last().endsWith("false"));

        QDir().mkpath(dir.filePath("RES"));
        ResourceBrowser::requireFile(QStringLiteral("/RES/"), QStringLiteral("Error.png"));
        QVERIFY(log.texts(QtDebugMsg).last().endsWith("true"));
        QVERIFY(QFile::exists(dir.filePath("RES/Error.png")));

        log.clear();
        ResourceBrowser::requireFile(QStringLiteral("/RES/"), QStringLiteral("Error.png"));
        QVERIFY(log.entries().isEmpty());
    }

    void extractAllCompletesWithoutOverwriting()
    {
        TempWorkDir dir;
        ResourceBrowser browser;
        browser.extractAll();
        const QString copied = dir.filePath("resources/RES/Error.png");
        QVERIFY(QFile::exists(copied));
        // Qt copies resource files out as read-only, so writing must be allowed before the file
        // can be truncated.
        QFile::setPermissions(copied, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(copied);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("mine");
        f.close();
        // With one file altered and one removed, the second pass has to fill the gap and still
        // leave "mine" alone.
        QFile::remove(dir.filePath("resources/RES/OK.png"));

        browser.extractAll();
        QVERIFY(QFile::exists(dir.filePath("resources/RES/OK.png")));
        QFile again(copied);
        again.open(QIODevice::ReadOnly);
        QCOMPARE(again.readAll(), QByteArray("mine"));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
