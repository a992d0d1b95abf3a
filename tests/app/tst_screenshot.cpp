// kelvora_screenshot, as scripts/screenshot.sh runs it on a virtual screen: the main window of
// the default scenario and every picture of the user's guide are taken from the real program
// and written as PNGs of the screen's size that hold a drawn window.
#include "tempworkdir.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {
const QString kScreenshotBinary = QStringLiteral(KELVORA_BINARY);
const QString kScreenshot = QStringLiteral(KELVORA_SCREENSHOT);
const QSize kScreen(1024, 768);

// The environment of a child that draws on the X display xvfb-run gives it.
QProcessEnvironment onVirtualScreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(line[x]);
    }
    return colours.size();
}
} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void picturesOfTheRunningProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("main window") << QStringList { QStringLiteral("--scenario"), QStringLiteral("kelvora") };
        QProcess list;
        list.start(kScreenshot, { QStringLiteral("--list-modes") });
        QVERIFY(list.waitForFinished(30000));
        const QStringList modes
            = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every main screen of the user's guide keeps its picture.
        for (const char *guide : { "sales-screen", "document-browser", "access-administration", "installer-scenario",
                                   "installer-configuration", "sale", "payment", "fiscal-printer", "x-report",
                                   "fuel-sales", "access-centre" })
            QVERIFY2(modes.contains(QLatin1String(guide)), guide);
        for (const QString &mode : modes)
            QTest::newRow(qPrintable(mode)) << QStringList { QStringLiteral("--mode"), mode };
    }

    void picturesOfTheRunningProgram()
    {
        QFETCH(QStringList, arguments);
        TempWorkDir work;
        const QString out = work.filePath(QStringLiteral("picture.png"));
        QProcess screenshot;
        screenshot.setProcessEnvironment(onVirtualScreen());
        screenshot.setProcessChannelMode(QProcess::MergedChannels);
        screenshot.start(QStringLiteral("xvfb-run"),
                         QStringList { QStringLiteral("-a"), QStringLiteral("-s"),
                                       QStringLiteral("-screen 0 %1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                                       kScreenshot, QStringLiteral("--program"), kScreenshotBinary, QStringLiteral("--out"), out }
                             + arguments);
        QVERIFY2(screenshot.waitForStarted(10000), qPrintable(screenshot.errorString()));
        const bool finished = screenshot.waitForFinished(240000);
        const QByteArray output = screenshot.readAll();
        if (!finished)
            screenshot.kill();
        QVERIFY2(finished && screenshot.exitStatus() == QProcess::NormalExit && screenshot.exitCode() == 0,
                 output.right(6000).constData());

        QImage picture;
        QVERIFY2(picture.load(out, "PNG"), qPrintable(out));
        QCOMPARE(picture.size(), kScreen);
        // A drawn window: text, icons and frames, not one flat colour nor a half-drawn frame.
        const int colours = distinctColours(picture.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(colours > 50, qPrintable(QString::number(colours)));
    }
};

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
