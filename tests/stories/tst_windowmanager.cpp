// The login dialog as a shop's people meet it under a real window manager (openbox, and
// icewm as a second one) on a virtual X screen, beside a plain dialog: each window is drawn
// (not one flat colour two seconds after it is shown) and takes what is typed on the
// keyboard, as xdotool types it through the X server.
// The pixels are read from the virtual screen's own frame buffer (managedscreen.h says why).
#include "installedday.h"
#include "managedscreen.h"
#include "trade/users/prijava.h"
#include "trade/users/user.h"
#include "usersfixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

namespace {
const char kWindowManagerChild[] = "KELVORA_WINDOW_MANAGER_CHILD";
} // namespace

using namespace ManagedScreenTest;

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void windowsAreDrawnAndTakeTyping_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("openbox") << QStringLiteral("openbox");
        QTest::newRow("icewm") << QStringLiteral("icewm");
    }
    void windowsAreDrawnAndTakeTyping()
    {
        QFETCH(QString, manager);
        // The screen lives while the child draws on it.
        std::unique_ptr<ManagedScreen> screen;
        if (qEnvironmentVariableIsEmpty(kWindowManagerChild)) {
            for (const QString &tool :
                 { QStringLiteral("Xvfb"), manager, QStringLiteral("xdotool"), QStringLiteral("xprop") })
                if (QStandardPaths::findExecutable(tool).isEmpty())
                    QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
            screen = std::make_unique<ManagedScreen>();
            const QString error = screen->start(manager);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv(frameBufferVariable(), screen->frameBuffer.toLocal8Bit());
        }
        INSTALLED_DAY_IN_CHILD(kWindowManagerChild, "windowsAreDrawnAndTakeTyping", 90000);
        meetTheWindows();
    }

private:
    void meetTheWindows()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));

        // A plain dialog beside the program's login.
        QDialog plain;
        plain.setWindowTitle(QStringLiteral("Obican dijalog"));
        auto *plainField = new QLineEdit(&plain);
        auto *plainLayout = new QVBoxLayout(&plain);
        plainLayout->addWidget(plainField);
        plainLayout->addWidget(new QLineEdit(&plain));
        plain.resize(275, 200);
        plain.move(60, 120);
        Prijava login;
        login.move(600, 120);

        for (QWidget *window : { static_cast<QWidget *>(&plain), static_cast<QWidget *>(&login) }) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY2(activate(window), "the window manager gave the window no keyboard");
            // A window that is still one flat colour two seconds after it is shown was never
            // drawn on the screen.
            QTest::qWait(2000);
            QVERIFY2(drawn(window), qPrintable(window->windowTitle() + QStringLiteral(" is flat")));
            QVERIFY(type(QStringLiteral("ana")));
            auto *typedInto = window == &login ? login.findChild<QLineEdit *>(QStringLiteral("Korisnik")) : plainField;
            QTRY_COMPARE(typedInto->text(), QStringLiteral("ana"));
        }
    }
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
