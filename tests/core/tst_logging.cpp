// The log line format, the per-level signals and the log file written from its own thread.
#include "core/coremessagehandler.h"
#include "core/logfilewriter.h"
#include "core/systemclock.h"
#include "tempworkdir.h"

#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
// Catches what the handler prints on standard output.
class StdoutCapture
{
public:
    // Redirects at the level of the file descriptor, so everything written to standard output is
    // caught, whichever call wrote it. The flush comes first, as text still buffered from before
    // would otherwise end up in the capture.
    StdoutCapture()
    {
        std::fflush(stdout);
        m_saved = dup(fileno(stdout));
        m_file = std::tmpfile();
        dup2(fileno(m_file), fileno(stdout));
    }
    // Ends the capture and returns its text. Call it exactly once for each object: nothing else
    // puts standard output back, and it closes both the saved descriptor and the temporary file.
    QByteArray take()
    {
        // Flushed while the redirection still stands; after the dup2 below the buffered text would
        // go to the real output.
        std::fflush(stdout);
        dup2(m_saved, fileno(stdout));
        close(m_saved);
        std::rewind(m_file);
        QByteArray out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            out.append(buf, int(n));
        std::fclose(m_file);
        return out;
    }

private:
    // A duplicate of the original standard output, the only way back to it once dup2 has replaced
    // the descriptor.
    int m_saved = -1;
    FILE *m_file = nullptr;
};

// A file that cannot be opened gives an empty list, so tests can poll for a log that does not
// exist yet. Empty parts are dropped, so the final newline adds no entry.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// Covers the chain from a Qt message to the disk: the handler formats a line, prints it and
// signals it, and a writer puts it in a file. Log files are named after SystemClock, so tests fix
// the clock before they create a handler or set a file, which makes the paths predictable.
// Standard output is captured around the logging to keep these lines out of the test's own report.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    // Levels are padded to five characters, as in "INFO " and "WARN ", which keeps the columns in
    // line.
    void theLineHasLevelTimeThreadAndText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO ";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN ";
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR";
    }
    void theLineHasLevelTimeThreadAndText()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
        const QString id = QString::number(quintptr(QThread::currentThreadId()), 16);

        // A thread without a name gives four fields. A name adds a fifth, placed before the thread
        // id.
        QThread::currentThread()->setObjectName(QString());
        QCOMPARE(CoreMessageHandler::formatLine(QtMsgType(type), QStringLiteral("text")),
                 level + "\t2024-03-05 14:07:09.123\t" + id + "\ttext");
        QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));
        QCOMPARE(CoreMessageHandler::formatLine(QtMsgType(type), QStringLiteral("text")),
                 level + "\t2024-03-05 14:07:09.123\tMainThread\t" + id + "\ttext");
        // The name would stay on the thread, and later tests count on lines without it.
        QThread::currentThread()->setObjectName(QString());
    }

    void consoleIsLatin1SignalsCarryTheText()
    {
        CoreMessageHandler handler;
        QSignalSpy critical(&handler, &CoreMessageHandler::onCritical);
        QSignalSpy line(&handler, &CoreMessageHandler::onMessage);
        QSignalSpy received(&handler, &CoreMessageHandler::messageReceived);
        const QString serbian = QString::fromUtf8("Greška čćžšđ");
        // Joined from pieces to get a NUL in the middle of the text, which shows below where each
        // output stops.
        const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");

        StdoutCapture out;
        qCritical().noquote() << serbian;
        qCritical().noquote() << withNul;
        const QByteArray console = out.take();

        const QList<QByteArray> lines = console.split('\n');
        QVERIFY(lines.at(0).startsWith("ERROR\t"));
        // Letters outside Latin-1 are printed as question marks: one in the first word, five in
        // the second.
        QVERIFY2(lines.at(0).endsWith("\tGre?ka ?????"), lines.at(0).constData());
        QVERIFY(lines.at(1).endsWith("\tbefore"));
        QCOMPARE(lines.at(0).count('\t'), 3);

        QCOMPARE(critical.at(0).at(0).toString(), serbian);
        // This signal, like the console, ends the text at the NUL. Only messageReceived, checked
        // below, carries all of it.
        QCOMPARE(critical.at(1).at(0).toString(), QStringLiteral("before"));
        // onMessage carries the formatted line with its newline, ready to be written to a file,
        // while onCritical carries the bare text.
        QVERIFY(line.at(0).at(0).toString().endsWith(serbian + "\n"));
        QCOMPARE(received.at(1).at(1).toString(), withNul);
        QCOMPARE(received.at(1).at(0).value<QtMsgType>(), QtCriticalMsg);
    }

    void onlyTheLastHandlerReceivesMessages()
    {
        CoreMessageHandler first;
        // Creating a second handler takes the messages over from the first, which gets none while
        // the second lives.
        CoreMessageHandler second;
        QSignalSpy a(&first, &CoreMessageHandler::onWarning), b(&second, &CoreMessageHandler::onWarning);
        StdoutCapture out;
        qWarning("one");
        out.take();
        QCOMPARE(a.count(), 0);
        QCOMPARE(b.count(), 1);
        QCOMPARE(CoreMessageHandler::instance(), &second);
    }

    void setLogFileCreatesTheFolderAndSignalsOnChange()
    {
        TempWorkDir dir;
        LogFileWriter writer;
        QSignalSpy spy(&writer, &LogFileWriter::logFileChanged);
        const QString path = dir.filePath("a/b/x.log");
        writer.setLogFile(path);
        writer.setLogFile(path);
        QCOMPARE(spy.count(), 1);
        QVERIFY(QDir(dir.filePath("a/b")).exists());
        writer.write(QStringLiteral("line\n"));
        // The writer is still open here, so each line must reach the file within write() itself
        // and not wait in a buffer.
        QCOMPARE(readLines(path), QStringList { "line" });
    }

    void aFileThatCannotBeOpenedIsReportedOnce()
    {
        TempWorkDir dir;
        CoreMessageHandler handler;
        LogFileWriter writer;
        writer.setObjectName(QStringLiteral("w"));
        QDir().mkpath(dir.filePath("blocked.log")); // a folder where the file should be
        writer.setLogFile(dir.filePath("blocked.log"));
        // Connected directly, as the log writer is on its own thread: its own report
        // comes back to it and must not loop.
        connect(&handler, &CoreMessageHandler::onMessage, &writer, &LogFileWriter::write);
        QSignalSpy critical(&handler, &CoreMessageHandler::onCritical);
        StdoutCapture out;
        // The failed open is logged, and that message comes straight back into write() through the
        // connection above. The count of 1 shows that the inner call does not report again.
        writer.write(QStringLiteral("x\n"));
        out.take();
        QCOMPARE(critical.count(), 1);
        QVERIFY(critical.at(0).at(0).toString().startsWith("\"w\" Unable to open log file"));
    }

    void manyThreadsLoggingLoseNoLine()
    {
        TempWorkDir dir;
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // The handler opens its log as it is created, in the log folder under the work folder,
        // with a name taken from the time fixed above.
        MessageHandler handler;
        const QString path = dir.filePath("log/2024.03.05.14-07-09.log");
        constexpr int threads = 8, perThread = 300;
        StdoutCapture out;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qInfo("worker %d line %d", t, i);
            });
            workers.last()->start();
        }
        for (QThread *w : workers) {
            // Joining the workers only means that all messages were sent. The file is written on
            // another thread, so the number of lines is polled below.
            w->wait();
            delete w;
        }
        out.take();
        QTRY_COMPARE_WITH_TIMEOUT(readLines(path).size(), threads * perThread, 30000);
        QSet<QString> seen;
        for (const QString &line : readLines(path)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Lines mixed together by two threads would have a different number of tabs. Four
            // fields are right because the workers have no names.
            QCOMPARE(fields.size(), 4);
            QCOMPARE(fields.at(0), QStringLiteral("INFO "));
            seen.insert(fields.at(3));
        }
        // The line count alone could hide a lost line behind a doubled one; 8 times 300 distinct
        // texts rule that out.
        QCOMPARE(seen.size(), threads * perThread);
    }

    void enableLogTwiceWritesBothFiles()
    {
        TempWorkDir dir;
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(1, 0)));
        MessageHandler handler;
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(1, 1)));
        // Starts a second file named after the new time, while the one opened at 01:00 goes on
        // receiving messages.
        handler.enableLog();
        StdoutCapture out;
        qInfo("both");
        out.take();
        QTRY_VERIFY(readLines(dir.filePath("log/2024.03.05.01-00-00.log")).join(' ').contains("both"));
        QTRY_VERIFY(readLines(dir.filePath("log/2024.03.05.01-01-00.log")).join(' ').contains("both"));
    }

    // A file past its size goes on in a new one named after the time of the switch; not a
    // line is lost or split, and the lines keep their order across the files.
    void aFullFileGoesOnInANewOne()
    {
        TempWorkDir dir;
        LogFileWriter writer;
        // A file may pass this size by part of a line, since lines are not split. Five lines make
        // 95 bytes, which is under 100, and the sixth brings the file to 114.
        writer.setMaxFileSize(100);
        SystemClock::setFixed(QDateTime(QDate(2026, 10, 25), QTime(8, 0)));
        writer.setLogFile(dir.filePath("log/" + LogFileWriter::fileNameFor(SystemClock::now())));
        QStringList written;
        // 19 bytes a line: every sixth line fills a file. Lines 0-11 within one second (so
        // the second switch needs a counter), line 12 a minute later.
        for (int i = 0; i < 13; ++i) {
            if (i == 12)
                SystemClock::setFixed(QDateTime(QDate(2026, 10, 25), QTime(8, 1)));
            written << QStringLiteral("line %1 of the day").arg(i, 2);
            writer.write(written.last() + "\n");
        }
        const QStringList files{"2026.10.25.08-00-00.log", "2026.10.25.08-00-00-1.log", "2026.10.25.08-00-00-2.log"};
        QStringList names = QDir(dir.filePath("log")).entryList(QDir::Files);
        names.sort();
        QStringList expected = files;
        // Sorting by name does not give the order of writing: "-" comes before ".", so the names
        // with a counter sort ahead of the first file. Hence the sorted copy for this comparison
        // and the unsorted list for reading.
        expected.sort();
        QCOMPARE(names, expected);
        QStringList read;
        for (const QString &name : files) {
            QVERIFY2(QFileInfo(dir.filePath("log/" + name)).size() <= 114, qPrintable(name));
            read << readLines(dir.filePath("log/" + name));
        }
        // Reading the files in turn must give back the written lines, none missing, doubled or out
        // of order.
        QCOMPARE(read, written);
        QCOMPARE(readLines(dir.filePath("log/2026.10.25.08-00-00-2.log")).size(), 1);
    }

    // Past the total, the oldest files go first (never the one being written) and the new
    // file's first line names them.
    void theOldestFilesGoPastTheTotal()
    {
        TempWorkDir dir;
        QDir().mkpath(dir.filePath("log"));
        const QByteArray kilobyte(1024, 'x');
        for (const char *old : {"2026.01.01.08-00-00.log", "2026.02.01.08-00-00.log", "2026.03.01.08-00-00.log"}) {
            QFile f(dir.filePath("log/" + QString(old)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kilobyte);
        }
        LogFileWriter writer;
        writer.setMaxFileSize(600);
        writer.setMaxTotalSize(2500);
        SystemClock::setFixed(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
        // The old files already make 3072 bytes, more than the 2500 allowed, but they are not
        // removed here; the later notice names both of them, so the removal belongs to the switch.
        writer.setLogFile(dir.filePath("log/2026.04.01.08-00-00.log"));
        SystemClock::setFixed(QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
        // These 701 bytes pass the 600 for one file and cause the switch at 09:00. The total is
        // then 3 x 1024 + 701 = 3773. Without the January file it is 2749, still too much; without
        // the February file it is 1725, so the March file stays.
        writer.write(QString(700, QLatin1Char('a')) + "\n");
        writer.write(QStringLiteral("after the switch\n"));

        const QStringList names = QDir(dir.filePath("log")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, (QStringList{"2026.03.01.08-00-00.log", "2026.04.01.08-00-00.log", "2026.04.01.09-00-00.log"}));
        const QStringList fresh = readLines(dir.filePath("log/2026.04.01.09-00-00.log"));
        // The notice about the removed files comes before any ordinary line and has the usual line
        // format.
        QCOMPARE(fresh.size(), 2);
        QVERIFY2(fresh.at(0).startsWith("INFO \t2026-04-01 09:00:00.000\t"), qPrintable(fresh.at(0)));
        QVERIFY2(fresh.at(0).endsWith("Uklonjeni stari dnevnici (ukupno preko 2500 bajtova): "
                                      "2026.01.01.08-00-00.log, 2026.02.01.08-00-00.log"),
                 qPrintable(fresh.at(0)));
        QCOMPARE(fresh.at(1), QStringLiteral("after the switch"));
    }

    // The program's log is bounded out of the box, and a configuration row changes it.
    void theProgramsLogIsBoundedByDefault()
    {
        TempWorkDir dir;
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(1, 0)));
        MessageHandler handler;
        QCOMPARE(handler.logFileMaxSize(), 50LL * 1024 * 1024);
        QCOMPARE(handler.logTotalMaxSize(), 1024LL * 1024 * 1024);
        // setProperty() returns true only for a declared property that accepts the value, so this
        // also shows that the limit can be set by name.
        QVERIFY(handler.setProperty("logFileMaxSize", 300));
        StdoutCapture out;
        for (int i = 0; i < 10; ++i) {
            // Moving the clock by a second for each line gives every new file a time of its own.
            SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(1, 0, i + 1)));
            // Each line has more than 80 bytes with its level and time, so ten of them pass 300
            // well before the end.
            qInfo("a line long enough to fill three hundred bytes soon: %d", i);
        }
        out.take();
        // Polled because the lines are written on another thread.
        QTRY_VERIFY(QDir(dir.filePath("log")).entryList(QDir::Files).size() > 1);
    }

    // A writer that stops being able to write says so once, not at every line.
    void aWriteThatFailsIsReportedOnce()
    {
        // This Linux device opens normally but fails each write as if the disk were full, which
        // tests a failed write apart from a failed open.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full on this machine");
        CoreMessageHandler handler;
        LogFileWriter writer;
        writer.setObjectName(QStringLiteral("w"));
        writer.setLogFile(QStringLiteral("/dev/full"));
        QSignalSpy critical(&handler, &CoreMessageHandler::onCritical);
        StdoutCapture out;
        for (int i = 0; i < 5; ++i)
            writer.write(QStringLiteral("x\n"));
        out.take();
        // Five writes failed, and only the first was reported.
        QCOMPARE(critical.count(), 1);
        QVERIFY(critical.at(0).at(0).toString().startsWith("\"w\" Unable to write log file"));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
