// The drop-folder watcher: detection, readiness after the action delay, time-stamped moves.
#include "core/filesystemwatcher.h"
#include "core/systemclock.h"
#include "logcapture.h"
#include "tempworkdir.h"

namespace {
void touch(const QString &path, const QDateTime &modified = QDateTime())
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
    f.close();
}

// Gives the file names in the order the signals came. It relies on the first argument being a
// QFileInfo, which holds for the detected, updated and ready signals passed here.
QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).value<QFileInfo>().fileName();
    return out;
}
} // namespace

class TestFileSystemWatcher : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. The clock is process-wide, so a time fixed
    // by one test would otherwise reach the next.
    void cleanup() { SystemClock::reset(); }

    void aDroppedFileIsDetectedThenReadyOnce()
    {
        TempWorkDir dir;
        QDir().mkpath(dir.filePath("in"));
        FileSystemWatcher w;
        QSignalSpy detected(&w, &FileSystemWatcher::fileDetected), ready(&w, &FileSystemWatcher::fileReady);
        w.setWatchPath(dir.filePath("in"));
        touch(dir.filePath("in/a.csv"));
        // Nothing calls findFiles() here: the watcher has to notice the file and let the delay
        // pass by itself, on the real clock.
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        QCOMPARE(names(detected), QStringList { "a.csv" });
        // The file is still in the folder, so this pause would show a second ready signal for it.
        QTest::qWait(300);
        QCOMPARE(ready.count(), 1);
    }

    // Both files carry modification times about an hour before the fixed 14:00. If readiness were
    // counted from those, both would be ready at once; instead each waits from the moment
    // findFiles() first saw it.
    void readinessCountsFromDetection()
    {
        TempWorkDir dir;
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
        FileSystemWatcher w;
        w.setWatchPath(dir.path());
        QSignalSpy detected(&w, &FileSystemWatcher::fileDetected), updated(&w, &FileSystemWatcher::fileUpdated),
            ready(&w, &FileSystemWatcher::fileReady);
        touch(dir.filePath("old.xml"), QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
        w.findFiles();
        SystemClock::advance(50);
        touch(dir.filePath("new.xml"), QDateTime(QDate(2024, 3, 5), QTime(13, 1)));
        // The second pass reports old.xml as updated, since it is already known, and new.xml as
        // detected only.
        w.findFiles();
        // The newest file comes first in the listing.
        QCOMPARE(names(detected), QStringList({ "old.xml", "new.xml" }));
        QCOMPARE(names(updated), QStringList { "old.xml" });
        QCOMPARE(ready.count(), 0);
        // The clock is now 100 past the detection of old.xml but only 50 past that of new.xml, so
        // just the first is ready. Another 50 brings new.xml to the same age. The default delay
        // therefore lies above 50 and at most at 100.
        SystemClock::advance(50);
        w.processFiles();
        QCOMPARE(names(ready), QStringList { "old.xml" });
        SystemClock::advance(50);
        w.processFiles();
        QCOMPARE(names(ready), QStringList({ "old.xml", "new.xml" }));

        // Forgetting drops what the watcher knows of the file but leaves it on disk, so the next
        // pass detects it a second time.
        w.forgetFile(QFileInfo(dir.filePath("old.xml")));
        w.findFiles();
        QCOMPARE(names(detected).count("old.xml"), 2);
    }

    void withoutDelayAFileIsReadyAtOnce()
    {
        TempWorkDir dir;
        FileSystemWatcher w;
        w.setActionDelay(0);
        w.setWatchPath(dir.path());
        QSignalSpy ready(&w, &FileSystemWatcher::fileReady);
        touch(dir.filePath("z.txt"));
        // With a delay of 0 the ready signal comes within this call, without the event loop
        // running.
        w.findFiles();
        QCOMPARE(ready.count(), 1);
    }

    void filterKeepsItsTextAndMatchesNames()
    {
        TempWorkDir dir;
        FileSystemWatcher w;
        QSignalSpy spy(&w, &FileSystemWatcher::filterChanged);
        w.setFilter(QStringLiteral("*.csv,*.txt"));
        // Setting the same text again must not signal, hence the count of 1 below.
        w.setFilter(QStringLiteral("*.csv,*.txt"));
        QCOMPARE(w.filter(), QStringLiteral("*.csv,*.txt"));
        QCOMPARE(spy.count(), 1);
        w.setWatchPath(dir.path());
        touch(dir.filePath("a.csv"));
        touch(dir.filePath("b.xml"));
        // This name matches *.csv, yet hidden files are not reported, so a.csv remains the only
        // detection.
        touch(dir.filePath(".hidden.csv"));
        QSignalSpy detected(&w, &FileSystemWatcher::fileDetected);
        w.findFiles();
        QCOMPARE(names(detected), QStringList { "a.csv" });
    }

    // The new name is the text before the last dot, the stamp, then everything after the first
    // dot. For "report.tar.gz" that is "report.tar", the stamp and "tar.gz", so "tar" appears
    // twice. A name without a dot has nothing after the stamp and ends in a dot. The stamp runs
    // from the year to the milliseconds: 14:07:09.123 gives 140709123.
    void movedFilesGetATimeStamp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::newRow("plain") << "data.xml"
                               << "data.20240305140709123.xml";
        QTest::newRow("several dots") << "report.tar.gz"
                                      << "report.tar.20240305140709123.tar.gz";
        QTest::newRow("no dot") << "README"
                                << "README.20240305140709123.";
    }
    void movedFilesGetATimeStamp()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        TempWorkDir dir;
        QDir().mkpath(dir.filePath("done"));
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
        touch(dir.filePath(name));
        FileSystemWatcher w;
        w.setMovePath(dir.filePath("done"));
        QVERIFY(w.moveFile(QFileInfo(dir.filePath(name))));
        QVERIFY(QFile::exists(dir.filePath("done/" + target)));
        QVERIFY(!QFile::exists(dir.filePath(name)));
    }

    // Two refusals are covered: no move folder set, and a move folder that does not exist. Both
    // return false, log a critical message and leave the source file in place.
    void refusedMovesAreReported()
    {
        TempWorkDir dir;
        touch(dir.filePath("a.xml"));
        FileSystemWatcher w;
        LogCapture log;
        QVERIFY(!w.moveFile(QFileInfo(dir.filePath("a.xml"))));
        QVERIFY(log.contains(QtCriticalMsg, "Move dir not set!"));
        w.setMovePath(dir.filePath("missing"));
        QVERIFY(!w.moveFile(QFileInfo(dir.filePath("a.xml"))));
        QVERIFY(log.contains(QtCriticalMsg, "not renamed to "));
        QVERIFY(QFile::exists(dir.filePath("a.xml")));
    }

    void aVanishedFolderIsLoggedNotFatal()
    {
        TempWorkDir dir;
        QDir().mkpath(dir.filePath("gone"));
        FileSystemWatcher w;
        w.setWatchPath(dir.filePath("gone"));
        // Capturing starts before the folder goes, and the warning is then awaited, as the notice
        // of the removal arrives through the event loop.
        LogCapture log;
        QDir(dir.filePath("gone")).removeRecursively();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtWarningMsg, "watched folder is gone"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestFileSystemWatcher)
#include "tst_filesystemwatcher.moc"
