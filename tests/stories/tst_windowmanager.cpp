// The login dialog as a shop's people meet it under a real window manager (openbox, and
// icewm as a second one) on a virtual X screen, beside a plain dialog: each window is drawn
// (not one flat colour two seconds after it is shown) and takes what is typed on the
// keyboard, as xdotool types it through the X server.
// The pixels are read from the virtual screen's own frame buffer (managedscreen.h says why).
// And the built program's installer on a fresh database, on a bare virtual screen and under
// openbox: the company form the `kelvora` scenario asks is drawn, and what is typed into it
// is what the installation keeps.
#include "gui/messagepopupform.h"
#include "installedday.h"
#include "managedscreen.h"
#include "tempworkdir.h"
#include "trade/users/prijava.h"
#include "trade/users/user.h"
#include "usersfixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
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

    void theCompanyFormIsDrawn_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("no window manager") << QString();
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }
    void theCompanyFormIsDrawn()
    {
        QFETCH(QString, manager);
        for (const QString &tool :
             { QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xprop"), manager })
            if (!tool.isEmpty() && QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
        ManagedScreen screen;
        const QString error = screen.start(manager);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const bool managed = !manager.isEmpty();
        TempWorkDir dir;
        const QString database = dir.filePath(QStringLiteral("kelvora.db"));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), screen.display);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(KELVORA_BINARY),
                      { QStringLiteral("--multiple"), QStringLiteral("--db-type"), QStringLiteral("QSQLITE"),
                        QStringLiteral("--db-name"), database });
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
            program.waitForFinished(5000);
        });
        QString printed;
        const auto said = [&program, &printed] {
            printed += QString::fromLocal8Bit(program.readAll());
            return printed.right(6000);
        };
        const auto shownWindow = [&program](const char *title) {
            ShownWindow window;
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    window = windowOf(program.processId(), QString::fromUtf8(title));
                    return !window.id.isEmpty() || program.state() != QProcess::Running;
                },
                60000));
            return window;
        };

        // The installer: the scenario picked by typing its name, the administrator's password
        // twice, and "Završi".
        const ShownWindow wizard = shownWindow("Instalacija");
        QVERIFY2(!wizard.id.isEmpty(), qPrintable(said()));
        QVERIFY(giveKeyboard(wizard.id, managed));
        QVERIFY(type(QStringLiteral("kelvora")));
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(type(QStringLiteral("Sef-2026")));
        QVERIFY(key(QStringLiteral("Tab")));
        QVERIFY(type(QStringLiteral("Sef-2026")));
        QVERIFY(key(QStringLiteral("Return")));

        // The scenario's company form, once it has had the time it needs: drawn, its labels
        // and fields in the hundreds of shades their smoothed text gives, not a black form
        // with the score of its scroll bar's.
        const ShownWindow form = shownWindow("Konfiguracija aplikacije");
        QVERIFY2(!form.id.isEmpty(), qPrintable(said()));
        // Inside it: where openbox puts the frame the geometry may still take its title in.
        const int shades = settledColours(form.area.adjusted(10, 30, -30, -10), screen.frameBuffer);
        QVERIFY2(shades >= 100,
                 qPrintable(QStringLiteral("the company form has %5 colours at %1,%2 %3x%4")
                                .arg(form.area.x())
                                .arg(form.area.y())
                                .arg(form.area.width())
                                .arg(form.area.height())
                                .arg(shades)));
        // Its address clicked (the form opens with no field taking the keys), typed into from
        // the keyboard, and answered: the installation keeps it.
        QVERIFY(giveKeyboard(form.id, managed));
        QVERIFY(runTool(QStringLiteral("xdotool"),
                        { QStringLiteral("mousemove"), QStringLiteral("--window"), form.id, QStringLiteral("300"),
                          QStringLiteral("70"), QStringLiteral("click"), QStringLiteral("1") }));
        QVERIFY(type(QStringLiteral("02876542")));
        QVERIFY(key(QStringLiteral("Return")));
        const auto company = [&database] {
            QString row;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("companyForm"));
                db.setDatabaseName(database);
                QSqlQuery query(db);
                if (db.open() && query.exec(QStringLiteral("SELECT name, address, code, vat FROM subject WHERE id = 1"))
                    && query.next())
                    row = QStringList { query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                        query.value(3).toString() }
                              .join(QLatin1Char('|'));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("companyForm"));
            return row;
        };
        QVERIFY2(QTest::qWaitFor([&] { return company().contains(QLatin1String("02876542")); }, 30000),
                 qPrintable(company() + QLatin1Char('\n') + said()));
        QCOMPARE(company(), QStringLiteral("Kelvora d.o.o.|02876542||"));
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
            QVERIFY2(drawn(window),
                     qPrintable(QStringLiteral("%1 is not drawn: %2% of its pixels at %3,%4")
                                    .arg(window->windowTitle())
                                    .arg(likeness(window))
                                    .arg(onScreen(window).x())
                                    .arg(onScreen(window).y())));
            QVERIFY(type(QStringLiteral("ana")));
            auto *typedInto = window == &login ? login.findChild<QLineEdit *>(QStringLiteral("Korisnik")) : plainField;
            QTRY_COMPARE(typedInto->text(), QStringLiteral("ana"));
        }

        // The window of critical lines opens over the window being typed in, and the typing
        // goes on where it was: a scanner's code after a failed sale goes to the till.
        MessagePopupForm messages;
        messages.newMessage(QStringLiteral("Kriticna poruka za blagajnika"));
        QVERIFY(messages.isVisible());
        // The window manager's time to map it and, were it to, give it the keyboard.
        QTest::qWait(1500);
        QVERIFY(type(QStringLiteral("x")));
        auto *name = login.findChild<QLineEdit *>(QStringLiteral("Korisnik"));
        QTRY_COMPARE(name->text(), QStringLiteral("anax"));
        QVERIFY(login.isActiveWindow());
    }
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
