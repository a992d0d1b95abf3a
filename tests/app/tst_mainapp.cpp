// The application object's own services: the test sound.
#include "app/mainapp.h"
#include "core/object.h"
#include "logcapture.h"
#include "tempworkdir.h"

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

    // One application object for the process, as the program has.
    MainApp *app = nullptr;

private slots:
    void initTestCase() { app = new MainApp(nullptr); }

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
};

QTEST_MAIN(TestMainApp)
#include "tst_mainapp.moc"
