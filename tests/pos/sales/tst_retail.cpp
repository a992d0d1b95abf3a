// The sales screen on the engine's current document: its settings, what it shows, lines
// added and refused, the tabs each document type brings, its keys and actions, the type box
// and the shift check at start.
#include "app/mainapp.h"
#include "app/objectmodel.h"
#include "app/registration.h"
#include "db/itemgraph.h"
#include "enginedatabase.h"
#include "gui/actionlineedit.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "salesdriverrows.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/prijava.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {
int s_exitCode = -1;
void recordExit(int code)
{
    s_exitCode = code;
}

/// An engine that counts the documents sent for checking.
class CheckingCore : public PosCore
{
public:
    bool checkoutDocumentJob(Document *document) override
    {
        checked << document;
        return true;
    }
    QList<Document *> checked;
};

Item *item(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

/// The text and shortcut of one of the screen's actions or buttons: a button by object name,
/// or "<list>:<index>" of the payment, document and item action lists.
QPair<QString, QKeySequence> retailActionLook(Retail &screen, const QString &where)
{
    const QStringList parts = where.split(':');
    if (parts.size() == 1) {
        auto *button = screen.findChild<QToolButton *>(where);
        return button ? qMakePair(button->text(), button->shortcut()) : qMakePair(QStringLiteral("?"), QKeySequence());
    }
    const QList<QAction *> &list = parts.at(0) == "payment" ? screen.paymentActions
                                   : parts.at(0) == "document" ? screen.documentActions
                                                               : screen.itemActions;
    QAction *action = list.value(parts.at(1).toInt());
    return action ? qMakePair(action->text(), action->shortcut()) : qMakePair(QStringLiteral("?"), QKeySequence());
}

/// A trigger named `name` that makes the database refuse every `event` ("INSERT" or
/// "DELETE") on `table`.
QString refusingTrigger(const QString &name, const char *table, const char *event, bool mariadb)
{
    return mariadb ? QStringLiteral("CREATE TRIGGER %1 BEFORE %3 ON %2 FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                         .arg(name, QLatin1String(table), QLatin1String(event))
                   : QStringLiteral("CREATE TRIGGER %1 BEFORE %3 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(name, QLatin1String(table), QLatin1String(event));
}

/// Runs `inspect` on the popup menu once it is open, then closes it.
void answerRetailPopup(const std::function<void(QMenu *)> &inspect)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        inspect(menu);
        if (menu->isVisible())
            menu->close();
    });
    poll->start();
}
} // namespace

class TestRetail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Retail::setExitFunction(recordExit);
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        ModalDialog::setRunner(nullptr);
        m_log.reset();
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void withoutEngine()
    {
        ENGINE_SQLITE();
        QVERIFY(!PosCore::instance());
        Retail screen;
        QCOMPARE(screen.lastError(), QStringLiteral("PosCore mora biti prethondno definisan "));
        QVERIFY(!screen.document());
        QCOMPARE(screen.searchType(), QStringLiteral("110"));
        QVERIFY(screen.printEmpty() && screen.totalEditable() && screen.itemLowWarning());
        QVERIFY(!screen.priceEditable() && !screen.printFreeItem() && !screen.readOnly() && !screen.userConfirm()
                && !screen.autoAddBarcode());
        QVERIFY(screen.autoPayCash().isEmpty());
        // Lines need a document: refused with a message, nothing breaks.
        screen.addItem(item(1));
        screen.repaintDocument();
        QVERIFY(m_log->contains(QtCriticalMsg, "Zatrazen repain bez dokumenta"));
    }

    // As a scenario configures it: the engine, the screen and a picker whose choice adds a line.
    void madeFromConfigurationRows_data() { TestDatabase::addDriverRows(); }
    void madeFromConfigurationRows()
    {
        ENGINE_DATABASE();
        Registration::registerAll();
        // The installation's own configuration (its window, screens, ports and synchronising
        // engine) gives way to the rows of this test.
        for (const char *table : { "object_connection", "object_property", "object" })
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        QVERIFY(BazaTestDatabase::exec(
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES (40, '/engine', 'pos', 'PosCore', 'pos', 1), "
            "(41, '/gui/tab/1h/1retail', 'pos', 'Retail', 'Prodaja', 1), "
            "(42, '/gui/tab/1h/2picker', 'pos', 'CollectionPickerForm', 'Izbor', 1), "
            "(43, '/gui', 'pos', 'MainWindow', 'POS', 1), (44, '/gui/tab', 'pos', 'StackedWidget', 'Ekrani', 1), "
            "(45, '/gui/tab/1h', 'pos', 'Splitter', 'Kasa', 1)"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO object_property (id, object_id, name, value) VALUES "
                                       "(1, 40, '', 'load()'), (2, 41, 'itemLowWarning', 'false'), (3, 43, '', 'init()')"));
        QVERIFY(BazaTestDatabase::exec(
            "INSERT INTO object_connection (id, emiter_id, `signal`, receiver_id, slot, active) VALUES "
            "(1, '42', '2itemSelected(Item*)', '41', '1addItem(Item*)', 1)"));
        // The running program, as the main window finds it (without one it would start one).
        MainApp application(nullptr);
        struct Forget
        {
            ~Forget() { MainApp::one = nullptr; }
        } forget;
        ObjectModel::active = QStringLiteral("3");
        ObjectModel::instance()->loadTable();
        ObjectModel::instance()->loadConnections();
        ObjectModel::instance()->configureObjects();
        std::unique_ptr<QObject> engine(Object::objectMap.value("/engine"));
        // The window owns what it placed: the page stack, the splitter, the screen and the picker.
        std::unique_ptr<QObject> window(Object::objectMap.value("/gui"));
        QPointer<QObject> picker(Object::objectMap.value("/gui/tab/1h/2picker"));
        QPointer<Retail> screen(qobject_cast<Retail *>(Object::objectMap.value("/gui/tab/1h/1retail")));
        for (const QString &path : Object::objectMap.keys())
            Object::objectMap.remove(path);
        QVERIFY(screen && picker);
        auto *mainWindow = qobject_cast<QWidget *>(window.get());
        QVERIFY(mainWindow && mainWindow->isAncestorOf(screen) && mainWindow->isAncestorOf(qobject_cast<QWidget *>(picker.data())));
        QCOMPARE(screen->getWidget(), static_cast<QWidget *>(screen));
        QVERIFY(!screen->itemLowWarning());
        auto *core = qobject_cast<PosCore *>(engine.get());
        QVERIFY(core && core->document());
        QCOMPARE(screen->document(), core->document());
        QCOMPARE(core->document()->typeId(), DocumentTypeModel::instance()->at(0)->id());
        QVERIFY(QMetaObject::invokeMethod(picker, "itemSelected", Q_ARG(Item *, item(1))));
        QCOMPARE(core->document()->documentItemModel->rowCount(), 1);
        window.reset();
        QVERIFY(!screen && !picker);
    }

    void showsTheCurrentDocument_data() { TestDatabase::addDriverRows(); }
    void showsTheCurrentDocument()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        Document *current = core.document();
        QCOMPARE(screen.document(), current);
        screen.addItem(item(1), 2);
        screen.addItem(item(2));
        QCOMPARE(current->documentItemModel->rowCount(), 2);
        // Equal lines are merged by the engine.
        screen.addItem(item(2));
        QCOMPARE(current->documentItemModel->rowCount(), 2);
        QCOMPARE(screen.ukupno->text(), QStringLiteral("13.00"));
        QVERIFY(screen.ukupno->toolTip().startsWith("Osnovica: "));
        QVERIFY(screen.ukupno->toolTip().contains("\nPorez:    "));
        QCOMPARE(screen.type->currentText(), current->documentType()->name());
        QVERIFY(screen.lastError().isEmpty());

        // Paid above the total shows the change; the next document keeps it.
        screen.payCash();
        QCOMPARE(screen.documentTab->currentWidget(), screen.payment);
        QCOMPARE(current->documentPaymentModel->rowCount(), 1);
        QCOMPARE(screen.payed->text(), QStringLiteral("13.00"));
        QVERIFY(screen.change->text().isEmpty());
        current->documentPaymentModel->add(DocumentDatabase::payment(EngineDatabase::kCard, 7));
        screen.repaintDocument();
        QCOMPARE(screen.payed->text(), QStringLiteral("20.00"));
        QCOMPARE(screen.change->text(), QStringLiteral("7.00"));
        screen.on_insert_clicked();
        QVERIFY(screen.document() != current);
        QCOMPARE(screen.payed->text(), QStringLiteral("0.00"));
        QCOMPARE(screen.change->text(), QStringLiteral("7.00"));
    }

    void refusedLines_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("freeAllowed");
        QTest::addColumn<QString>("message");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("negative") << -0.0001 << false << "Nije dozvoljena negativna cijena -0.0001Besplatno";
            row("free") << 0.0 << false << "Nije dozvoljena bespatan artikal - Besplatno";
            row("almost zero is zero") << -0.00005 << false << "Nije dozvoljena bespatan artikal - Besplatno";
            row("free allowed") << 0.0 << true << "";
        });
    }
    void refusedLines()
    {
        QFETCH(double, price);
        QFETCH(bool, freeAllowed);
        QFETCH(QString, message);
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.setPrintFreeItem(freeAllowed);
        Item *water = item(2);
        const double before = water->price();
        const QString name = water->name();
        water->setPrice(price);
        water->insert("name", "Besplatno");
        screen.addItem(water);
        water->setPrice(before);
        water->insert("name", name);
        QCOMPARE(core.document()->documentItemModel->rowCount(), message.isEmpty() ? 1 : 0);
        QCOMPARE(screen.lastError(), message);
    }

    void closedAndBusy_data() { TestDatabase::addDriverRows(); }
    void closedAndBusy()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.addItem(nullptr);
        QCOMPARE(screen.lastError(), QStringLiteral("Pozvana funkcija dodaj NULL artikal"));
        // The engine's receipt queued at the printer: refused, yet the screen is not disabled.
        screen.setBusy(true);
        screen.addItem(item(1));
        QVERIFY(screen.lastError().startsWith("Forma zauzeta, artikal nije dodat"));
        QVERIFY(screen.isEnabled());
        screen.setBusy(false);
        Document *current = core.document();
        current->setTaxExemptId(3);
        current->setStatus("ok");
        screen.repaintDocument();
        QVERIFY(screen.readOnly());
        QVERIFY(!screen.type->isEnabled());
        screen.addItem(item(1));
        QCOMPARE(screen.lastError(),
                 QString::fromUtf8("addItem Dokument je zaključen i ne može se mijenjati:") + QString::number(current->id()));
        // Clearing the exemption or the return reason of a closed sale is refused like every edit.
        QVERIFY(!screen.clearDocumentTaxExempt());
        QCOMPARE(current->taxExemptId(), 3);
        QVERIFY(screen.lastError().startsWith(QString::fromUtf8("clearDocumentTaxExempt Dokument je zaključen")));
        QVERIFY(!screen.clearDocumentOption());
        QCOMPARE(current->documentItemModel->rowCount(), 0);
    }

    // Binding no document keeps the shown one; paid exactly shows no change; F6 and F8 on
    // the screen; a repaint inside a repaint is logged once and leaves the count balanced;
    // a document whose type is not loaded is shown, warned about, and still takes lines.
    void displayEdges()
    {
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        Document *current = core.document();
        screen.setDocument(nullptr);
        QCOMPARE(screen.document(), current);
        QCOMPARE(screen.lastError(), QStringLiteral("Nije postavljen tekuci dokument"));

        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.addItem(item(1));
        // F6 "Kartica" picks the installation's card, F7 "Virman" its transfer.
        QTest::keyClick(&screen, Qt::Key_F6);
        QCOMPARE(screen.paymentsForm->selectedType(), PaymentTypeModel::instance()->map.value(EngineDatabase::kCard));
        QCOMPARE(current->documentPaymentModel->rowCount(), 0);
        QTest::keyClick(&screen, Qt::Key_F8);
        QCOMPARE(current->documentPaymentModel->rowCount(), 1);
        QCOMPARE(screen.payed->text(), QStringLiteral("3.50"));
        QVERIFY(screen.change->text().isEmpty());

        bool nested = false;
        connect(&screen, &Retail::readOnlyChanged, &screen, [&screen, &nested] {
            if (!nested) {
                nested = true;
                screen.repaintDocument();
            }
        });
        current->setStatus("ok");
        screen.repaintDocument();
        QVERIFY(nested);
        QCOMPARE(m_log->count(QtDebugMsg, "multiple repaint"), 1);
        current->setStatus("open");
        screen.repaintDocument();
        QCOMPARE(m_log->count(QtDebugMsg, "multiple repaint"), 1);

        current->insert("type_id", 999);
        screen.repaintDocument();
        QCOMPARE(screen.type->currentIndex(), -1);
        QVERIFY(m_log->contains(QtWarningMsg, QString::fromUtf8("Vrsta dokumenta 999 nije učitana")));
        screen.addItem(item(2));
        QCOMPARE(current->documentItemModel->rowCount(), 2);
        screen.type->setCurrentIndex(0);
        QCOMPARE(current->typeId(), DocumentTypeModel::instance()->at(0)->id());
    }

    // The compact layout asks before closing and drops the secondary fields; the document's
    // JSON opens in a window of its own; a validated customer hands its due days to the
    // payments tab; the note tab puts the focus into the description.
    void compactLayoutAndHelpers()
    {
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.responsive();
        QVERIFY(screen.userConfirm());
        QVERIFY(screen.change->isHidden() && screen.discount->isHidden());
        QCOMPARE(screen.printDocument->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(screen.findChild<QLabel *>("customerLabel")->isHidden());

        const QWidgetList before = QApplication::topLevelWidgets();
        QMetaObject::invokeMethod(&screen, "documentToJson");
        QPlainTextEdit *view = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!before.contains(widget))
                view = qobject_cast<QPlainTextEdit *>(widget);
        QVERIFY(view);
        QCOMPARE(QJsonDocument::fromJson(view->toPlainText().toUtf8()).object().value("id").toInt(), core.document()->id());
        QCOMPARE(view->size(), QSize(800, 800));
        delete view;

        auto *partner = static_cast<Subject *>(SubjectModel::instance()->map.value(6));
        const QVariant days = partner->value("due_days");
        partner->insert("due_days", 15);
        core.document()->setCustomerId(6);
        core.document()->isValid();
        partner->insert("due_days", days);
        QCOMPARE(screen.paymentsForm->dueDays(), 15);

        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        screen.documentTab->setCurrentWidget(screen.note);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.description));
        screen.documentTab->setCurrentIndex(0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.searchString));
    }

    // The payment and installment tabs follow the type; the repaint's choice of the type in
    // the box keeps the document's own exemption.
    void typeChangesTabs_data() { TestDatabase::addDriverRows(); }
    void typeChangesTabs()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        Document *current = core.document();
        const auto row = [](int typeId) {
            return DocumentTypeModel::instance()->rows.indexOf(DocumentTypeModel::instance()->map.value(typeId));
        };
        screen.type->setCurrentIndex(row(4));
        QCOMPARE(current->typeId(), 4);
        QCOMPARE(screen.documentTab->indexOf(screen.payment), -1);
        QVERIFY(screen.payed->isHidden());
        screen.type->setCurrentIndex(row(2));
        QCOMPARE(current->typeId(), 2);
        QCOMPARE(current->taxExemptId(), 3);
        QCOMPARE(screen.documentTab->indexOf(screen.payment), 1);
        QCOMPARE(screen.documentTab->indexOf(screen.installment), 3);
        QVERIFY(!screen.payed->isHidden());
        QVERIFY(!screen.exempt->isHidden());

        current->setTaxExemptId(0);
        screen.type->blockSignals(true);
        screen.type->setCurrentIndex(row(1));
        screen.type->blockSignals(false);
        screen.repaintDocument();
        QCOMPARE(screen.type->currentIndex(), row(2));
        QCOMPARE(current->taxExemptId(), 0);
    }

    // Each validation state drives its tab's icon; the partner tab shows the worse of
    // customer and contact.
    void validationIcons()
    {
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        Document *current = core.document();
        const auto iconOf = [&screen](QWidget *tabPage) {
            return screen.documentTab->tabIcon(screen.documentTab->indexOf(tabPage)).cacheKey();
        };
        current->itemsState = 0;
        current->customerState = 0;
        current->contactState = 0;
        screen.onDocumentValidated();
        const qint64 plainBasket = iconOf(screen.basket);
        const qint64 plainPartners = iconOf(screen.subjects);
        current->itemsState = 1;
        current->customerState = 1;
        current->contactState = -1;
        screen.onDocumentValidated();
        QVERIFY(iconOf(screen.basket) != plainBasket);
        QVERIFY(iconOf(screen.subjects) != plainPartners);
        current->itemsState = 0;
        current->customerState = 0;
        current->contactState = 0;
        screen.onDocumentValidated();
        QCOMPARE(iconOf(screen.basket), plainBasket);
    }

    void checkoutGoesToTheEngine_data() { TestDatabase::addDriverRows(); }
    void checkoutGoesToTheEngine()
    {
        ENGINE_DATABASE();
        CheckingCore core;
        Retail screen;
        QVERIFY(screen.checkout->isHidden());
        screen.checkout->click();
        QCOMPARE(core.checked, QList<Document *>({ core.document() }));
    }

    void keysAndTabs_data() { TestDatabase::addDriverRows(); }
    void keysAndTabs()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const int last = screen.documentTab->count() - 1;
        QTest::keyClick(&screen, Qt::Key_F12, Qt::ShiftModifier);
        QCOMPARE(screen.documentTab->currentIndex(), last);
        QTest::keyClick(&screen, Qt::Key_F12);
        QCOMPARE(screen.documentTab->currentIndex(), 0);
        screen.addItem(item(1));
        QTest::keyClick(&screen, Qt::Key_F9);
        QCOMPARE(core.document()->documentPaymentModel->rowCount(), 1);
        QTest::keyClick(&screen, Qt::Key_F7);
        QCOMPARE(screen.paymentsForm->selectedType(), PaymentTypeModel::instance()->map.value(EngineDatabase::kTransfer));
        QCOMPARE(core.document()->documentPaymentModel->rowCount(), 1);

        // The open documents: not exactly one chosen row is refused.
        screen.tab0to1->click();
        QCOMPARE(screen.stackedWidget->currentIndex(), 2);
        screen.documentTable->clearSelection();
        screen.selectDocument->click();
        QCOMPARE(screen.lastError(), QStringLiteral("Niste odabrali dokument"));
        screen.tab2to0->click();
        QCOMPARE(screen.stackedWidget->currentIndex(), 0);
    }

    // A new document on the button; an open document chosen on either page becomes
    // current; printing needs exactly one row and prints nothing; a closed sale keeps its
    // type; the sales menu's windows open for the engine's store.
    void openDocumentsAndWindows()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.setStoreId(2);
        Retail screen;
        Document *first = core.document();
        screen.addItem(item(1));
        screen.insert->click();
        Document *second = core.document();
        QVERIFY(second != first);
        QCOMPARE(screen.document(), second);

        const auto rowOf = [&core](Document *document) {
            return core.openDocumentModel()->rows.indexOf(document);
        };
        screen.tab0to1->click();
        screen.documentTable->selectRow(rowOf(first));
        screen.selectDocument->click();
        QCOMPARE(core.document(), first);
        QCOMPARE(screen.document(), first);
        QCOMPARE(screen.stackedWidget->currentIndex(), 0);
        screen.receiptTable->selectRow(rowOf(second));
        screen.selectReceipt->click();
        QCOMPARE(core.document(), second);

        screen.setLastError(QString());
        screen.documentTable->selectRow(rowOf(first));
        screen.printOpenDocument->click();
        QVERIFY(screen.lastError().isEmpty());
        screen.documentTable->clearSelection();
        screen.printOpenDocument->click();
        QCOMPARE(screen.lastError(), QStringLiteral("Niste odabrali dokument"));

        second->setStatus("ok");
        screen.repaintDocument();
        const int typeId = second->typeId();
        screen.type->setCurrentIndex(screen.type->currentIndex() + 1);
        QCOMPARE(second->typeId(), typeId);
        QCOMPARE(screen.lastError(), QString::fromUtf8("on_type_currentIndexChanged Dokument je zaključen i ne može se mijenjati")
                                         + QString::number(second->id()));

        std::unique_ptr<QMenu> menu(screen.newMenu());
        const QWidgetList before = QApplication::topLevelWidgets();
        QStringList opened;
        for (const char *name : { "actionSalesView", "actionItemsStock", "actionDocumentSearch" })
            menu->findChild<QAction *>(name)->trigger();
        QMetaObject::invokeMethod(&screen, "showSalesDocument");
        QList<QPointer<QWidget>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!before.contains(widget) && widget->isVisible()) {
                opened << widget->metaObject()->className();
                windows << widget;
            }
        opened.sort();
        QCOMPARE(opened, QStringList({ "DocumentForm", "DocumentSearchForm", "SalesForShiftForm", "StoreStockForm" }));
        for (const QPointer<QWidget> &window : windows) {
            QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
            if (auto *stock = qobject_cast<StoreStockForm *>(window))
                QCOMPARE(stock->storeId(), 2);
            window->close();
        }
        for (const QPointer<QWidget> &window : windows)
            QTRY_VERIFY(window.isNull());
    }

    void paymentsDeletedHighestFirst_data() { TestDatabase::addDriverRows(); }
    void paymentsDeletedHighestFirst()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.addItem(item(1));
        auto *form = screen.paymentsForm;
        auto *received = form->findChild<NumpadLineEdit *>("received");
        auto *types = form->findChild<QComboBox *>("placanjeComboBox");
        received->setText("1");
        form->on_addPayment_clicked();
        types->setCurrentIndex(PaymentTypeModel::instance()->rows.indexOf(PaymentTypeModel::instance()->map.value(EngineDatabase::kCard)));
        form->findChild<QLineEdit *>("reference")->setText("4321");
        received->setText("2");
        form->on_addPayment_clicked();
        DocumentPaymentModel *payments = core.document()->documentPaymentModel;
        QCOMPARE(payments->rowCount(), 2);
        QVERIFY(payments->at(0)->id() > 0 && payments->at(1)->id() > 0);
        form->selectAll();
        form->deleteSelected();
        QCOMPARE(payments->rowCount(), 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT COUNT(*) FROM payment").value(0).value(0).toInt(), 0);
        QVERIFY(m_log->contains(QtDebugMsg, "brisem placanje"));
    }

    // Lines and payments the database refused to store stay unsaved on the screen: deleting
    // one still takes exactly that row away.
    void unsavedRowsDeleted_data() { TestDatabase::addDriverRows(); }
    void unsavedRowsDeleted()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        Document *current = core.document();
        const bool mariadb = db.driver() == TestDatabase::MariaDB;
        for (const char *table : { "payment", "document_item" })
            QVERIFY(BazaTestDatabase::exec(refusingTrigger(QStringLiteral("refuse_") + table, table, "INSERT", mariadb)));
        screen.addItem(item(1));
        screen.addItem(item(2));
        DocumentItemModel *lines = current->documentItemModel;
        QCOMPARE(lines->rowCount(), 2);
        QVERIFY(lines->at(0)->id() == 0 && lines->at(1)->id() == 0);
        screen.itemsTable->selectionModel()->select(lines->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QMetaObject::invokeMethod(&screen, "deleteItem");
        QCOMPARE(lines->rowCount(), 1);
        QCOMPARE(lines->at(0)->itemId(), 2);

        screen.paymentsForm->findChild<NumpadLineEdit *>("received")->setText("1");
        screen.paymentsForm->on_addPayment_clicked();
        DocumentPaymentModel *payments = current->documentPaymentModel;
        QCOMPARE(payments->rowCount(), 1);
        QCOMPARE(payments->at(0)->id(), 0);
        screen.paymentsForm->selectAll();
        screen.paymentsForm->deleteSelected();
        QCOMPARE(payments->rowCount(), 0);
    }

    void lineDeletionAndTypedTotal_data() { TestDatabase::addDriverRows(); }
    void lineDeletionAndTypedTotal()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.addItem(item(1));
        screen.addItem(item(2));
        screen.addItem(item(3));
        DocumentItemModel *lines = core.document()->documentItemModel;
        QCOMPARE(lines->rowCount(), 3);
        // Goods with one stock entry take it; the service has none and is only warned about.
        QCOMPARE(m_log->count(QtDebugMsg, "Pronadjen 1 zapis zaliha za artikal id:"), 2);
        QVERIFY(m_log->contains(QtWarningMsg, "Nisu pronadjene zalihe za artikal id: 3"));
        int keypads = 0;
        QString typed;
        ModalDialog::setRunner([&keypads, &typed](QDialog *dialog) {
            ++keypads;
            qobject_cast<NumpadForm *>(dialog)->enteredNumber = typed;
            return int(typed.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        });
        // Not editable: no keypad, the row is still selected.
        screen.setTotalEditable(false);
        screen.editItemTotal(0);
        QCOMPARE(keypads, 0);
        QCOMPARE(screen.itemsTable->currentIndex().row(), 0);
        screen.setTotalEditable(true);
        screen.editItemTotal(1);
        QCOMPARE(keypads, 1);
        // A typed total; letters change nothing.
        typed = "12";
        screen.editItemTotal(2);
        QVERIFY(qAbs(lines->at(2)->total() - 12) < 0.01);
        typed = "abc";
        screen.editItemTotal(2);
        QVERIFY(qAbs(lines->at(2)->total() - 12) < 0.01);
        QCOMPARE(screen.lastError(), QStringLiteral("Neispravan iznos abc"));
        QCOMPARE(lines->rowCount(), 3);
        screen.itemsTable->clearSelection();
        screen.itemsTable->selectionModel()->select(lines->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        screen.itemsTable->selectionModel()->select(lines->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString kept = lines->at(1)->value("description").toString();
        QMetaObject::invokeMethod(&screen, "deleteItem");
        QCOMPARE(lines->rowCount(), 1);
        QCOMPARE(lines->at(0)->value("description").toString(), kept);
        QVERIFY(m_log->contains(QtDebugMsg, "brisem red"));
    }

    // A bundle of Kafa (2 per bundle, 10 %) and Voda (0.5, no discount) that names itself
    // as a component: the cycle is skipped with a warning.
    void bundles_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("defaultDiscount");
        QTest::addColumn<double>("coffeePercent");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("with a default discount") << true << 10.0;
            row("without one") << false << 0.0;
        });
    }
    void bundles()
    {
        QFETCH(bool, defaultDiscount);
        QFETCH(double, coffeePercent);
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        auto link = [](int parent, int child, double weight, const QString &name) {
            auto *row = new ItemGraph;
            row->insert("id", 900 + child);
            row->insert("layer", "bundle");
            row->insert("parent_id", parent);
            row->insert("child_id", child);
            row->insert("weight", weight);
            row->insert("name", name);
            ItemGraphModel::instance()->add(row);
        };
        link(3, 1, 2, "discount=10%");
        link(3, 2, 0.5, "");
        link(3, 3, 1, "");
        Discount *standard = nullptr;
        if (defaultDiscount) {
            standard = new Discount;
            standard->insert("id", 77);
            standard->insert("name", "Akcija");
            standard->insert("type", "O");
            standard->insert("percent", 0);
            DiscountModel::instance()->add(standard);
        }
        screen.addItem(item(3), 3);
        for (int id : { 901, 902, 903 })
            ItemGraphModel::instance()->removeId(id);
        if (standard)
            DiscountModel::instance()->removeId(77);
        DocumentItemModel *lines = core.document()->documentItemModel;
        QCOMPARE(lines->rowCount(), 2);
        QCOMPARE(lines->at(0)->itemId(), 1);
        QCOMPARE(lines->at(0)->value("quantity").toDouble(), 6.0);
        QCOMPARE(lines->at(0)->discountPercent(), coffeePercent);
        QCOMPARE(lines->at(1)->value("quantity").toDouble(), 1.5);
        QCOMPARE(lines->at(1)->discountPercent(), 0.0);
        QVERIFY(m_log->contains(QtWarningMsg, "Ciklus u sastavu artikla"));
        QCOMPARE(m_log->contains(QtWarningMsg, "Nije pronadjen podrazumjevani popust"), !defaultDiscount);
    }

    void errorLine()
    {
        ENGINE_SQLITE();
        Retail screen;
        QSignalSpy spy(&screen, &Retail::lastErrorChanged);
        screen.setLastError("Artikal nije pronadjen", true);
        screen.setLastError("Artikal nije pronadjen", true);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!screen.lastErrorLabel->isHidden());
        QCOMPARE(m_log->count(QtDebugMsg, "Play error sound"), 2);
        const int logged = m_log->count(QtCriticalMsg, "Artikal nije pronadjen");
        screen.setLastError(QString());
        QVERIFY(screen.lastErrorLabel->isHidden());
        QCOMPARE(m_log->count(QtCriticalMsg, "Artikal nije pronadjen"), logged);
    }

    void partNumberSearch_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("on") << "110" << "111";
            row("off") << "111" << "110";
            row("other character") << "11x" << "111";
        });
    }
    void partNumberSearch()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        ENGINE_DATABASE();
        Retail screen;
        screen.setSearchType(before);
        screen.togglePartNumberSearch();
        QCOMPARE(screen.searchType(), after);
    }

    void shiftCheckAtStart_data() { TestDatabase::addDriverRows(); }
    void shiftCheckAtStart()
    {
        ENGINE_DATABASE();
        QVERIFY(BazaTestDatabase::exec("UPDATE shift SET end = '2026-12-17 09:00:00'"));
        int logins = 0;
        ModalDialog::setRunner([&logins](QDialog *) {
            ++logins;
            return int(QDialog::Rejected);
        });
        // The program's own exit: the screen is made before the event loop runs, and the
        // exit asked for then ends the loop as soon as it starts.
        Retail::setExitFunction(nullptr);
        Retail screen;
        QCOMPARE(logins, 1);
        QVERIFY(m_log->contains(QtWarningMsg, "Prijava odbijena"));
        // The guard dies with the test: a time-out left pending would end whatever event loop
        // runs three seconds later (a later test's menu or dialog), not this one.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(3000);
        const int code = QCoreApplication::exec();
        Retail::setExitFunction(recordExit);
        QCOMPARE(code, 1);
    }

    // Every text and shortcut the screen's buttons and actions carry.
    void actionTexts_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        const struct { const char *where; const char *text; const char *shortcut; } rows[] = {
            { "clear", "[Ctrl+R]\nPoništi\ndokument", "Ctrl+R" },
            { "insert", "[Ctrl+N]\nNovi\ndokument", "Ctrl+N" },
            { "tab0to1", "[Ctrl+O]\nOtvoreni\ndokumenti", "Ctrl+O" },
            { "printDocument", "[F10] Zaključi\ni odštampaj", "F10" },
            { "tab1to0", "[Esc]\nNazad", "Esc" },
            { "sumOpenDocuments", "Sumiraj\notvorene fakture", "" },
            { "selectReceipt", "[Enter]\nOdaberi", "Return" },
            { "tab2to0", "Nazad", "" },
            { "printOpenDocument", "Štampaj", "" },
            { "selectDocument", "Odaberi", "" },
            { "payment:0", "[F8]\nGotovina", "F8" },
            { "payment:1", "[F7]\nVirman", "F7" },
            { "payment:2", "[F6]\nKartica", "F6" },
            { "document:0", "Dokument JSON", "" },
            { "document:1", "Povrat od kupca", "" },
            { "document:2", "Oslobađanje od PDV-a", "" },
            { "document:3", "Sumarni račun - izbor", "" },
            { "item:0", "Pregled zaliha", "F4" },
            { "item:1", "Izbor zaliha (boja, veličina)", "Ctrl+S" },
            { "item:2", "Popust", "Ctrl+F2" },
            { "item:3", "Količina", "F2" },
            { "item:4", "Obriši stavku", "Ctrl+D" },
            { "item:5", "Označi sve stavke", "Ctrl+A" },
            { "item:6", "Unos/izmjena barkoda", "Ctrl+B" },
            { "item:7", "Izbor prodavca", "Ctrl+U" },
            { "item:8", "Oslobađanje od PDV-a", "Ctrl+T" },
        };
        for (const auto &row : rows)
            QTest::newRow(row.where) << QString::fromLatin1(row.where) << QString::fromUtf8(row.text)
                                     << QString::fromLatin1(row.shortcut);
    }
    void actionTexts()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        const auto look = retailActionLook(screen, where);
        QCOMPARE(look.first, text);
        QCOMPARE(look.second, QKeySequence(shortcut));
    }

    // The search field's advanced search sits behind F3; the table's own actions are its menu.
    void fieldActionsAndTableMenu()
    {
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        QStringList searchTips;
        QAction *advanced = nullptr;
        for (QAction *action : screen.searchString->actions()) {
            searchTips << action->toolTip();
            if (action->shortcut() == QKeySequence(Qt::Key_F3))
                advanced = action;
        }
        QVERIFY(advanced);
        QCOMPARE(advanced->toolTip(), QStringLiteral("[F3] Napredna pretraga artikala"));
        QVERIFY(searchTips.contains(QStringLiteral("Pretraga artikala po barkodu")));
        QVERIFY(searchTips.contains(QString::fromUtf8("Pretraga artikala po šifri")));
        QCOMPARE(screen.itemsTable->actions(), screen.itemActions);
        QCOMPARE(screen.itemsTable->contextMenuPolicy(), Qt::ActionsContextMenu);
    }

    // A tap and hold on the lines opens a menu of the table's actions; a button in it runs
    // its action and closes the menu.
    void tapAndHoldMenu()
    {
        ENGINE_SQLITE();
        PosCore core;
        Retail screen;
        screen.addItem(item(1));
        screen.addItem(item(2));
        screen.itemsTable->clearSelection();
        QStringList texts;
        answerRetailPopup([&texts](QMenu *menu) {
            QToolButton *selectAll = nullptr;
            for (QToolButton *button : menu->findChildren<QToolButton *>()) {
                texts << button->defaultAction()->text();
                if (button->defaultAction()->shortcut() == QKeySequence("Ctrl+A"))
                    selectAll = button;
            }
            if (selectAll)
                selectAll->click();
        });
        emit screen.tapAndHoldItemEvent(QPoint(10, 10));
        QStringList expected;
        for (QAction *action : screen.itemActions)
            expected << action->text();
        QCOMPARE(texts, expected);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(screen.itemsTable->selectionModel()->selectedRows().size(), 2);
    }

    // No open shift: a successful login starts one and the screen asks nothing more.
    void loginStartsAShift_data() { TestDatabase::addDriverRows(); }
    void loginStartsAShift()
    {
        ENGINE_DATABASE();
        QVERIFY(BazaTestDatabase::exec("UPDATE shift SET end = '2026-12-17 09:00:00'"));
        int logins = 0;
        ModalDialog::setRunner([&logins](QDialog *dialog) {
            ++logins;
            auto *login = qobject_cast<Prijava *>(dialog);
            login->prijavljen = logins == 1;
            login->korisnik.id = 1;
            login->korisnik.username = QStringLiteral("kelvora");
            return int(QDialog::Accepted);
        });
        s_exitCode = -1;
        {
            Retail screen;
            QCOMPARE(logins, 1);
            QCOMPARE(s_exitCode, -1);
        }
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM shift WHERE end IS NULL AND user_id = 1").toInt(), 1);
        QVERIFY(Shift::instance()->id() > 1);
        // The other tests' documents belong to the seeded shift.
        QVERIFY(BazaTestDatabase::exec("DELETE FROM shift WHERE id > 1"));
        QVERIFY(BazaTestDatabase::exec("UPDATE shift SET end = NULL"));
        Shift::updateInstance();
        QCOMPARE(Shift::instance()->id(), 1);
    }

    // A payment or line whose stored row cannot be deleted stays on the screen.
    void failedDeletesKeepRows_data() { TestDatabase::addDriverRows(); }
    void failedDeletesKeepRows()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.addItem(item(1));
        screen.addItem(item(2));
        screen.payCash();
        Document *current = core.document();
        QCOMPARE(current->documentPaymentModel->rowCount(), 1);
        const bool mariadb = db.driver() == TestDatabase::MariaDB;
        for (const char *table : { "payment", "document_item" })
            QVERIFY(BazaTestDatabase::exec(refusingTrigger(QStringLiteral("keep_") + table, table, "DELETE", mariadb)));
        const int paymentId = current->documentPaymentModel->at(0)->id();
        screen.paymentsForm->selectAll();
        screen.paymentsForm->deleteSelected();
        QCOMPARE(current->documentPaymentModel->rowCount(), 1);
        QCOMPARE(current->documentPaymentModel->at(0)->id(), paymentId);
        const int lineId = current->documentItemModel->at(1)->id();
        screen.itemsTable->selectRow(1);
        QMetaObject::invokeMethod(&screen, "deleteItem");
        QCOMPARE(current->documentItemModel->rowCount(), 2);
        QCOMPARE(current->documentItemModel->at(1)->id(), lineId);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE id = %1").arg(lineId)).toInt(), 1);
        for (const char *table : { "payment", "document_item" })
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER keep_%1").arg(table)));
    }

    // The menu's item card is for the engine's store.
    void itemCardForTheStore()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.setStoreId(2);
        Retail screen;
        std::unique_ptr<QMenu> menu(screen.newMenu());
        QAction *card = menu->findChild<QAction *>("actionItemHistory");
        QVERIFY(card);
        card->trigger();
        ItemHistoryForm *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<ItemHistoryForm *>(widget))
                window = form;
        QVERIFY(window);
        QCOMPARE(window->storeId(), 2);
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QPointer<ItemHistoryForm> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
    }

    void menuAndPictures()
    {
        ENGINE_SQLITE();
        Retail screen;
        std::unique_ptr<QMenu> menu(screen.newMenu());
        QCOMPARE(menu->objectName(), QStringLiteral("menuProdaja"));
        QStringList names;
        for (QAction *action : menu->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        QCOMPARE(names, QStringList({ "actionSalesView", "actionDocumentSearch", "-", "actionItemsStock",
                                      "actionItemHistory" }));
        const QStringList pictures { ":/RES/Basket.png", ":/RES/Wallet.png", ":/RES/Note.png", ":/RES/Plan.png",
                                     ":/RES/Admin.png", ":/RES/Delivery.png", ":/RES/id_card.png",
                                     ":/RES/barcode.png", ":/RES/pallet.png", ":/RES/broom.png", ":/RES/file_add.png",
                                     ":/RES/file_swap.png", ":/RES/cloud-stamp.png", ":/RES/checklist.png",
                                     ":/RES/Apply.png", ":/RES/Back.png", ":/RES/Sum.png", ":/RES/printer.png",
                                     ":/RES/Coins.png", ":/RES/Save.png", ":/RES/Search.png", ":/RES/building.png",
                                     ":/RES/store.png", ":/RES/Edit.png", ":/RES/Cards.png", ":/RES/Money.png",
                                     ":/RES/Stamp.png", ":/RES/Visa.png", ":/RES/gear.png", ":/RES/revert.png",
                                     ":/RES/tax.png", ":/RES/pantone.png", ":/RES/Discount.png", ":/RES/Scale.png",
                                     ":/RES/SelectAll.png", ":/RES/People.png", ":/RES/Scenario.png",
                                     ":/RES/Details.png", ":/RES/shield.png", ":/RES/euro.png", ":/RES/Add.png",
                                     ":/RES/Erase.png", "://RES/Cancel.png", "://RES/Apply.png", "://RES/Discount.png" };
        QStringList missing;
        for (const QString &picture : pictures)
            if (!QFile::exists(picture))
                missing << picture;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
        QCOMPARE(screen.insertDiscount(-5)->text(), QStringLiteral("Dodatak\n-5%"));
        QCOMPARE(screen.insertDiscount(10)->text(), QStringLiteral("Popust\n10%"));
    }
};

QTEST_MAIN(TestRetail)
#include "tst_retail.moc"
