// The sound effect: its file, and the class-wide feedback of the sales screen. There is no
// sound device here: playing must stay harmless.
#include "io/devices/soundeffect.h"

#include "logcapture.h"
#include "tempworkdir.h"

#include <QSignalSpy>
#include <QtTest>

class TestSoundEffect : public QObject
{
    Q_OBJECT

private slots:
    void fileIsTheLocalSource()
    {
        LogCapture log;
        log.setQuiet(true);
        TempWorkDir dir;
        SoundEffect sound;
        QSignalSpy changed(&sound, &SoundEffect::fileChanged);
        const QString file = dir.filePath(QStringLiteral("beep.wav"));
        sound.setFile(file);
        sound.setFile(file);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(sound.file(), file);
        QCOMPARE(sound.source(), QUrl::fromLocalFile(file));
        QVERIFY(sound.setProperty("file", QString()));
        QCOMPARE(changed.size(), 2);
        // A missing file and a missing sound device: nothing to hear, nothing breaks.
        sound.play();
        QTest::qWait(50);
    }

    void classWideFeedbackNeedsNoObject()
    {
        LogCapture log;
        log.setQuiet(true);
        SoundEffect::success();
        QVERIFY(log.entries().isEmpty());
        SoundEffect::error();
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"Play error sound..."});
    }
};

QTEST_MAIN(TestSoundEffect)
#include "tst_soundeffect.moc"
