// The installation scenario "kelvora" on both drivers: seeded into a fresh database, the
// application builds it and its main window appears, assembled, with nothing gone wrong.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "app/objectmodel.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/placeholderform.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "gui/stackedwidget.h"
#include "gui/systemtrayicon.h"
#include "pos/sync/possync.h"
#include "tempworkdir.h"
#include "trade/catalogue/collectionmodel.h"
#include "usersfixture.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

namespace {
QStringList textsInMainwindowscenario(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *a : actions)
        result << a->text();
    return result;
}

// Deletes what the configuration built: first the objects that are no widgets (the tray
// icon takes its own menu along), then the windows with their pages; the application and
// the database manager stay.
void tearDownConfiguration()
{
    QList<QPointer<QObject>> built;
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it) {
        if (it.key() != QLatin1String("/") && it.key() != QLatin1String("/db") && !it.value()->isWidgetType())
            built << it.value();
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Desktop)
            built << w;
    }
    Object::objectMap.clear();
    for (const QPointer<QObject> &object : built)
        delete object.data();
}

struct ConfigurationGuard
{
    ~ConfigurationGuard()
    {
        tearDownConfiguration();
        MainApp::one = nullptr;
        Baza::setDialogRunner(nullptr);
    }
};
} // namespace

class TestMainWindowScenario : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MainApp::setInstallerRunner([] { return false; });
    }

    void kelvoraShowsItsAssembledWindow_data() { TestDatabase::addDriverRows(); }
    void kelvoraShowsItsAssembledWindow()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir work;
        UsersFixture fixture(db, UsersFixture::Schema);
        QVERIFY(fixture.schemaCreated());
        ConfigurationGuard guard;
        // The placeholder form is accepted as it comes: the company keeps its default name.
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
        QVERIFY(Baza::instance()->dbInitScenario(QStringLiteral("kelvora")));

        Object::objectMap.clear();
        MainApp::one = nullptr;
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));

        auto *window = qobject_cast<MainWindow *>(Object::findObject(QStringLiteral("/gui")));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Kelvora"));
        QCOMPARE(window->icon(), QStringLiteral(":/RES/Corvalen.png"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->size(), QGuiApplication::primaryScreen()->availableGeometry().size());

        auto *pages = qobject_cast<StackedWidget *>(window->centralWidget());
        QVERIFY(pages);
        QCOMPARE(pages->objectName(), QStringLiteral("Ekrani"));
        auto *log = qobject_cast<MessageLoggerForm *>(pages->widget(0));
        QVERIFY(log);
        QCOMPARE(log->windowTitle(), QStringLiteral("Sistemske poruke"));
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-mainToolBar")), static_cast<QObject *>(window->getToolBar()));
        QToolBar *pageBar = pages->getToolBar();
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-") + pageBar->objectName()), static_cast<QObject *>(pageBar));
        QCOMPARE(pageBar->parentWidget(), window);

        auto *product = window->findChild<QToolButton *>(QStringLiteral("Corvalen"));
        QVERIFY(product);
        QCOMPARE(textsInMainwindowscenario(product->actions()), (QStringList{"Korisnici", "Tabele", "Alati"}));
        QVERIFY(Object::objectMap.value(QStringLiteral("/tbi-Azuriranje")));

        auto *tray = qobject_cast<SystemTrayIcon *>(Object::findObject(QStringLiteral("/tray")));
        QVERIFY(tray);
        QCOMPARE(tray->widget(), QStringLiteral("/gui"));

        // Nothing critical happened once the message forms were there.
        auto *popup = qobject_cast<MessagePopupForm *>(Object::findObject(QStringLiteral("/popup")));
        QVERIFY(popup);
        QVERIFY2(popup->messages().isEmpty(), qPrintable(popup->messages().join(QLatin1Char('\n'))));
    }

    // A till installed with the scenario's example server address starts with
    // synchronisation off: no question of a full synchronisation in the morning, no error
    // of an unknown host, and the status bar says why. So it stays with no address at all;
    // a real address asks as before. (One start: the sale engine's singletons outlive a
    // second one in the same process.)
    void posWithoutItsServerKeepsSyncOff()
    {
        const QString url = QStringLiteral("https://server.kelvora.me/api/pos");
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir work;
        UsersFixture fixture(db, UsersFixture::Schema);
        QVERIFY(fixture.schemaCreated());
        ConfigurationGuard guard;
        // Eight in the morning: the scenario's pull asks between six and ten.
        SystemClock::setFixed(QDateTime(QDate::currentDate(), QTime(8, 0)));
        QStringList boxes;
        Baza::setDialogRunner([&](QDialog *dialog) {
            if (auto *form = qobject_cast<PlaceholderForm *>(dialog)) {
                auto *layout = form->findChild<QFormLayout *>();
                for (int row = 0; row < layout->rowCount(); ++row) {
                    auto *label = qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)
                                                             ? layout->itemAt(row, QFormLayout::LabelRole)->widget()
                                                             : nullptr);
                    if (!label)
                        continue;
                    if (label->text().startsWith(QLatin1String("Port ")))
                        form->edit(label->text())->setText(work.path() + QStringLiteral("/no-device"));
                    else if (label->text() == QLatin1String("Url za sinhronizaciju"))
                        form->edit(label->text())->setText(url);
                    else if (label->text() == QLatin1String("Lozinka administratora (MD5)"))
                        form->edit(label->text())->setText(QStringLiteral("0123456789abcdef0123456789abcdef"));
                }
                return int(QDialog::Accepted);
            }
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text().simplified();
                for (QAbstractButton *button : box->buttons()) {
                    if (box->buttonRole(button) == QMessageBox::RejectRole)
                        button->click();
                }
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(Baza::instance()->dbInitScenario(QStringLiteral("pos")));
        // On top: one item group at the top of the tree, as the back office sends them.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO item (id, type_id, name) VALUES (50, 0, 'Napici')")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO item_graph (layer, parent_id, child_id, name, weight) VALUES ('collection', 0, 50, '', 0)")));

        Object::objectMap.clear();
        MainApp::one = nullptr;
        MainApp app(nullptr);
        app.init();
        SystemClock::reset();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));
        auto *window = qobject_cast<MainWindow *>(Object::findObject(QStringLiteral("/gui")));
        QVERIFY(window);
        auto *status = window->statusBar()->findChild<QLabel *>(QStringLiteral("spareLabel"));
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("Sinhronizacija isključena: adresa servera nije podešena"));
        QVERIFY2(boxes.filter(QStringLiteral("punu sinhronizaciju")).isEmpty(), qPrintable(boxes.join('\n')));
        // The group panel shows the stored groups without a server.
        QCOMPARE(CollectionModel::instance()->rowCount(QModelIndex()), 1);
        QCOMPARE(CollectionModel::instance()->index(0, 0).data().toString(), QStringLiteral("Napici (0)"));
        // Whatever the start sent to the server has had its answer.
        auto *sync = qobject_cast<PosSync *>(Object::findObject(QStringLiteral("/pos-sync")));
        QVERIFY(sync);
        QTRY_VERIFY_WITH_TIMEOUT(sync->backgroundFuture().isFinished(), 60000);
        QTest::qWait(50);
        auto *popup = qobject_cast<MessagePopupForm *>(Object::findObject(QStringLiteral("/popup")));
        QVERIFY(popup);
        for (const QString &message : popup->messages())
            QVERIFY2(!message.contains(QStringLiteral("Sinhronizacija")) && !message.contains("kelvora.me"),
                     qPrintable(message));

        // The address of the installer's form left empty: still off.
        for (const QString &none : {QStringLiteral("?id=1"), QString()}) {
            sync->setUrl(none);
            QCOMPARE(status->text(), QStringLiteral("Sinhronizacija isključena: adresa servera nije podešena"));
            boxes.clear();
            sync->timepull(0, 24);
            sync->push();
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
            QVERIFY(sync->backgroundFuture().isFinished());
        }
        // A back office without HTTPS gets no login: off too, with that reason, until the
        // shop allows plain HTTP (a row "Sync::allowPlainHttp" on the synchroniser).
        sync->setUrl(QStringLiteral("http://bo.shop.me/api/pos?id=1"));
        QCOMPARE(status->text(), QStringLiteral("Sinhronizacija isključena: server nije HTTPS"));
        boxes.clear();
        sync->timepull(0, 24);
        sync->push();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        QVERIFY(ObjectModel::instance()->loadProperty(sync, QStringLiteral("Sync::allowPlainHttp"), QStringLiteral("true")));
        QCOMPARE(status->text(), QString());
        QVERIFY(ObjectModel::instance()->loadProperty(sync, QStringLiteral("Sync::allowPlainHttp"), QStringLiteral("false")));

        // A real address: the status bar has nothing to say and the question comes.
        sync->setUrl(QStringLiteral("http://127.0.0.1:9/api"));
        QCOMPARE(status->text(), QString());
        boxes.clear();
        sync->timepull(0, 24);
        QCOMPARE(boxes.filter(QStringLiteral("punu sinhronizaciju")).size(), 1);
    }
};

QTEST_MAIN(TestMainWindowScenario)
#include "tst_mainwindowscenario.moc"
