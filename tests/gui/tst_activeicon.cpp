// The status icon's symbols, blinking and thread hand-over, and the focus keeper.
#include "gui/activeicon.h"
#include "gui/focusmanager.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kBase(0, 0, 255);

QIcon baseIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(kBase);
    return QIcon(pixmap);
}

QImage imageOf(const QVariant &icon, int size)
{
    return icon.value<QIcon>().pixmap(size, size).toImage();
}

/// The smallest rectangle holding every pixel that is not the base colour.
QRect changedArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != kBase)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}
} // namespace

class TestActiveIcon : public QObject
{
    Q_OBJECT

private slots:
    void steadySymbolSitsInTheTopRightQuarter()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        icon.success();
        QCOMPARE(changed.count(), 1);
        const QRect area = changedArea(imageOf(changed.first().first(), 32));
        QVERIFY(!area.isEmpty());
        QVERIFY(QRect(16, 0, 16, 16).contains(area));
        icon.onTimer();
        icon.onTimer();
        QCOMPARE(changed.count(), 1);
    }

    void oddSizesGiveTheLargerHalfToTheLeft()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(33));
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        QPixmap solid(32, 32);
        solid.fill(Qt::red);
        icon.setOverIcon(QIcon(solid));
        QCOMPARE(changedArea(imageOf(changed.first().first(), 33)), QRect(17, 0, 16, 16));
    }

    void blinkingAlternatesQuartersOnTicks()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        icon.error();
        icon.onTimer();
        icon.onTimer();
        QCOMPARE(changed.count(), 3);
        QVERIFY(QRect(16, 0, 16, 16).contains(changedArea(imageOf(changed.at(0).first(), 32))));
        QVERIFY(QRect(0, 0, 16, 16).contains(changedArea(imageOf(changed.at(1).first(), 32))));
        QVERIFY(QRect(16, 0, 16, 16).contains(changedArea(imageOf(changed.at(2).first(), 32))));
        // The property keeps the top-right image throughout.
        QVERIFY(QRect(16, 0, 16, 16).contains(changedArea(icon.icon().pixmap(32).toImage())));
    }

    void steadyStateOrNewBaseStopsBlinking()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        icon.clock();
        icon.success();
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        icon.onTimer();
        QCOMPARE(changed.count(), 0);

        icon.error();
        icon.setIcon(baseIcon(24));
        icon.onTimer();
        QCOMPARE(changed.count(), 2);
        QVERIFY(changedArea(imageOf(changed.last().first(), 24)).isEmpty());
    }

    void aRepeatedStateKeepsItsDrawing()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        icon.success();
        const qint64 drawn = icon.icon().cacheKey();
        icon.success();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(icon.icon().cacheKey(), drawn);
        // Over a new base, after greying or after another state, it is drawn again.
        icon.setIcon(baseIcon(24));
        icon.success();
        QCOMPARE(changed.count(), 3);
        QVERIFY(QRect(12, 0, 12, 12).contains(changedArea(imageOf(changed.last().first(), 24))));
        icon.gray();
        icon.success();
        QCOMPARE(changed.count(), 4);
        QVERIFY(!changedArea(icon.icon().pixmap(24).toImage()).isEmpty());
        icon.error();
        icon.error();
        QCOMPARE(changed.count(), 5);
        icon.onTimer();
        QCOMPARE(changed.count(), 6);
        QVERIFY(QRect(0, 0, 12, 12).contains(changedArea(imageOf(changed.last().first(), 24))));
    }

    void grayStopsBlinkingSilently()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        icon.db();
        QSignalSpy changed(&icon, &ActiveIcon::iconChanged);
        icon.gray();
        icon.onTimer();
        QCOMPARE(changed.count(), 0);
        QVERIFY(icon.icon().pixmap(32).toImage().pixelColor(5, 20) != kBase);
    }

    void oneSharedTimerDrivesEveryIcon()
    {
        ActiveIcon first;
        QTimer *timer = ActiveIcon::timer;
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 300);
        ActiveIcon second;
        QCOMPARE(ActiveIcon::timer, timer);
        first.setIcon(baseIcon(16));
        second.setIcon(baseIcon(16));
        QSignalSpy a(&first, &ActiveIcon::iconChanged);
        QSignalSpy b(&second, &ActiveIcon::iconChanged);
        first.alarm();
        second.warning();
        QTRY_VERIFY_WITH_TIMEOUT(a.count() >= 3 && b.count() >= 3, 10000);
    }

    void callsFromAJobThreadDrawInTheGuiThread()
    {
        ActiveIcon icon;
        icon.setIcon(baseIcon(32));
        QThread *drawnIn = nullptr;
        connect(&icon, &ActiveIcon::iconChanged, &icon, [&] { drawnIn = QThread::currentThread(); },
                Qt::DirectConnection);
        std::unique_ptr<QThread> job(QThread::create([&icon] { icon.success(); }));
        job->start();
        QVERIFY(job->wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(drawnIn, QThread::currentThread(), 10000);
        QVERIFY(!changedArea(icon.icon().pixmap(32).toImage()).isEmpty());
    }

    void focusReturnsToTheLastListedWidget()
    {
        FocusManager *manager = FocusManager::instance();
        QCOMPARE(FocusManager::instance(), manager);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *a = new QLineEdit;
        auto *b = new QLineEdit;
        auto *gone = new QLineEdit;
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(gone);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        manager->returnFocus(); // nothing listed: nothing happens
        manager->addFocusWidget(a);
        manager->addFocusWidget(a);
        manager->setCurrentFocus(a);
        manager->setCurrentFocus(b);
        QCOMPARE(manager->widgets(), (QList<QWidget *>{a, a, b}));
        manager->setCurrentFocus(gone);
        delete gone;
        a->setFocus();
        manager->returnFocus();
        QCOMPARE(QApplication::focusWidget(), b);
    }
};

QTEST_MAIN(TestActiveIcon)
#include "tst_activeicon.moc"
