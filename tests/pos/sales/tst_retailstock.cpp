// The stock of a sale's lines: the lot chooser (listed lots, hand entry, its messages, the
// automatic path), the screen's Ctrl+S, the stock of one item fetched from the fake
// back-office server (F4), and the barcode window of the selected line (Ctrl+B).
#include "enginedatabase.h"
#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/tableview.h"
#include "net/sync.h"
#include "pos/sales/itembarcodeform.h"
#include "pos/sales/itemsearchform.h"
#include "pos/sales/itemstockform.h"
#include "pos/sales/retail.h"
#include "pos/sales/sizecolorform.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "syncedscreen.h"
#include "trade/catalogue/item.h"
#include "trade/documents/documentitemmodel.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QThreadPool>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
Item *item(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

/// Lots of the service (item 3): 10 and 11 in store 1, 12 withheld in store 2.
bool seedLots()
{
    return BazaTestDatabase::exec(
               "INSERT INTO item_stock (id, subject_id, item_id, quantity, size, color, expires, type_flag) VALUES "
               "(10, 1, 3, 4, 'M', 'crvena', '2027-06-30 00:00:00', 0), (11, 1, 3, 2, 'L', 'plava', NULL, 0), "
               "(12, 2, 3, 1, 'XL', 'zelena', NULL, 1)")
           && (ItemStockModel::instance()->load(0), true);
}

/// A line of the service as the screen makes it, not yet in a document.
std::unique_ptr<DocumentItem> serviceLine()
{
    return std::unique_ptr<DocumentItem>(EngineDatabase::line(3, 1));
}

/// The message labels that show a text.
QStringList shownMessages(const SizeColorForm &form)
{
    QStringList shown;
    for (QLabel *label : { form.stockIdM, form.sizeM, form.colorM, form.serialM, form.batchM, form.dotM,
                           form.producedM, form.expiresM })
        if (!label->text().isEmpty())
            shown << label->objectName();
    return shown;
}

/// A click on the row, then the view's double-click signal on it.
void doubleClickRow(QTableView *table, int row)
{
    const QModelIndex cell = table->model()->index(row, 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(cell).center());
    emit table->doubleClicked(cell);
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(48, 48)).toImage();
}

/// The stock window's status icon as `state` draws it.
QImage stateImage(void (ActiveIcon::*state)())
{
    ActiveIcon reference;
    reference.setIcon(QIcon(QStringLiteral(":/RES/revert.png")));
    (reference.*state)();
    return iconImage(reference.icon());
}

/// Selects only line `row` (selectRow toggles while a modifier key is down).
void selectLine(Retail &screen, int row)
{
    screen.itemsTable->selectionModel()->select(screen.itemsTable->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int pulls(const BackOfficeServer &server)
{
    int count = 0;
    for (const BackOfficeServer::Request &request : server.requests())
        count += request.body.value("command").toString() == QLatin1String("pull");
    return count;
}

template<class W>
QList<W *> openWindows()
{
    QList<W *> open;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(widget))
            if (window->isVisible())
                open << window;
    return open;
}

template<class W>
W *openWindow()
{
    const QList<W *> open = openWindows<W>();
    return open.isEmpty() ? nullptr : open.first();
}
} // namespace

class TestRetailStock : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    Item::Flags m_serviceFlags;
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        m_serviceFlags = item(3)->flags();
        // The item search keeps its settings in the user's folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        Sync::instance()->setToken(QString());
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        item(3)->setFlags(m_serviceFlags);
        ModalDialog::setRunner(nullptr);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<ItemStockForm *>(widget))
                delete widget;
        m_log.reset();
        // A pool thread keeps its SQLite connection for the life of the program; the next
        // test's database is another file, so the thread must open a new one.
        QThreadPool::globalInstance()->waitForDone();
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name != QLatin1String(QSqlDatabase::defaultConnection))
                QSqlDatabase::removeDatabase(name);
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // Which attributes an item demands against what the line holds: one message each, and
    // only the stock lot itself is no reason to refuse.
    void messages_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("producedDays"); // from today; 0: none
        QTest::addColumn<int>("expiresDays");  // from today; 0: none
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("complete");
        const int all = Item::Size | Item::Color | Item::Serial | Item::Batch | Item::DOT;
        QTest::newRow("nothing demanded") << 0 << "" << 0 << 0 << QStringList() << true;
        QTest::newRow("texts missing") << all << "" << 0 << 0
                                       << QStringList { "sizeM", "colorM", "serialM", "batchM", "dotM" } << false;
        QTest::newRow("size given") << int(Item::Size) << "M" << 0 << 0 << QStringList() << true;
        QTest::newRow("lot by hand") << int(Item::Stock | Item::Size) << "M" << 0 << 0 << QStringList { "stockIdM" } << true;
        QTest::newRow("expired") << int(Item::Expires) << "" << 0 << -1 << QStringList { "expiresM" } << false;
        QTest::newRow("no expiry") << int(Item::Expires) << "" << 0 << 0 << QStringList { "expiresM" } << false;
        QTest::newRow("expires later") << int(Item::Expires) << "" << 0 << 30 << QStringList() << true;
        QTest::newRow("made tomorrow") << int(Item::Produced) << "" << 1 << 0 << QStringList { "producedM" } << false;
        QTest::newRow("not made") << int(Item::Produced) << "" << 0 << 0 << QStringList { "producedM" } << false;
        QTest::newRow("made before") << int(Item::Produced) << "" << -3 << 0 << QStringList() << true;
    }
    void messages()
    {
        QFETCH(int, flags);
        QFETCH(QString, size);
        QFETCH(int, producedDays);
        QFETCH(int, expiresDays);
        QFETCH(QStringList, shown);
        QFETCH(bool, complete);
        ENGINE_SQLITE();
        item(3)->setFlags(Item::Flags(flags));
        auto line = serviceLine();
        line->setSize(size);
        const QDateTime today = SystemClock::now();
        if (producedDays)
            line->setProduced(today.addDays(producedDays));
        if (expiresDays)
            line->setExpires(today.addDays(expiresDays));
        SizeColorForm form;
        form.setDocumentItem(line.get());
        QCOMPARE(form.check(), complete);
        QCOMPARE(shownMessages(form), shown);
        // Confirm applies only when nothing at all is missing, the lot included.
        form.confirm();
        QCOMPARE(form.result() == QDialog::Accepted, complete && !shown.contains("stockIdM"));
        if (form.result() != QDialog::Accepted)
            QCOMPARE(form.tabWidget->currentWidget(), form.handTab);
    }

    // The lots listed by the exclusion mask; a lot chosen from the list keeps its id until
    // a hand edit makes the values the cashier's own.
    void listAndHandEntry_data() { TestDatabase::addDriverRows(); }
    void listAndHandEntry()
    {
        ENGINE_DATABASE();
        QVERIFY(seedLots());
        item(3)->setFlags(Item::Size | Item::Color | Item::Expires);
        auto line = serviceLine();
        {
            SizeColorForm all;
            all.setDocumentItem(line.get());
            QCOMPARE(all.rowCount(), 3);
        }
        SizeColorForm form;
        QSignalSpy excluded(&form, &SizeColorForm::excludeFlagChanged);
        form.setExcludeFlag(ItemStock::Withheld);
        form.setExcludeFlag(ItemStock::Withheld);
        QCOMPARE(excluded.count(), 1);
        form.setDocumentItem(line.get());
        QCOMPARE(form.rowCount(), 2);
        QCOMPARE(form.tabWidget->currentWidget(), form.listTab);
        QCOMPARE(form.itemName->text(), QStringLiteral("U1 (id: 3)\nUsluga"));
        QVERIFY(form.tableView->isColumnHidden(1) && form.tableView->isColumnHidden(9));
        QVERIFY(!form.tableView->isColumnHidden(6));
        QVERIFY(!form.check());
        int row = -1;
        for (int r = 0; r < form.model()->rowCount(); ++r)
            if (form.model()->at(r)->id() == 10)
                row = r;
        QVERIFY(row >= 0);
        form.tableView->setCurrentIndex(form.model()->index(row, 0));
        QCOMPARE(form.stockId->text(), QStringLiteral("10"));
        QCOMPARE(form.size->text(), QStringLiteral("M"));
        QVERIFY(form.check());
        QVERIFY(shownMessages(form).isEmpty());
        form.tabWidget->setCurrentWidget(form.handTab);
        QTest::keyClicks(form.size, "S");
        QCOMPARE(form.stockId->text(), QStringLiteral("0"));
        QCOMPARE(form.workingStock().size(), QStringLiteral("MS"));
        // Expiry typed by hand, through the editor the item's flag enables.
        QVERIFY(form.expires->isEnabled() && !form.produced->isEnabled());
        form.expires->setDateTime(SystemClock::now().addDays(-2));
        QCOMPARE(shownMessages(form), QStringList { "expiresM" });
        form.expires->setDateTime(SystemClock::now().addDays(2));
        form.on_confirm_clicked();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(line->size(), QStringLiteral("MS"));
        QCOMPARE(line->color(), QStringLiteral("crvena"));
        QCOMPARE(line->itemStockId(), 0);

        // A double-clicked lot without the expiry the item demands: hand entry, with why.
        auto second = serviceLine();
        SizeColorForm incomplete;
        incomplete.setDocumentItem(second.get());
        incomplete.show();
        QVERIFY(QTest::qWaitForWindowExposed(&incomplete));
        int lacking = 0;
        while (incomplete.model()->at(lacking)->id() != 11)
            ++lacking;
        doubleClickRow(incomplete.tableView, lacking);
        QCOMPARE(incomplete.tabWidget->currentWidget(), incomplete.handTab);
        QCOMPARE(shownMessages(incomplete), QStringList { "expiresM" });
        QVERIFY(incomplete.isVisible());
        QCOMPARE(second->itemStockId(), 0);
    }

    // The screen adds a line with several lots through the chooser: the only lot left after
    // the exclusion is taken unseen; two lots show the list, and a double-clicked lot that
    // lacks nothing is applied. Cancel leaves the line as it was.
    void screenChoosesLots_data() { TestDatabase::addDriverRows(); }
    void screenChoosesLots()
    {
        ENGINE_DATABASE();
        QVERIFY(seedLots());
        PosCore core;
        Retail screen;
        Document *sale = core.document();
        QCOMPARE(sale->documentType()->stock(), -1);
        item(3)->setFlags(Item::Size | Item::Color);
        QStringList shown;
        ModalDialog::setRunner([&](QDialog *dialog) {
            shown << dialog->metaObject()->className();
            return int(QDialog::Rejected);
        });
        // Store 2's lot is withheld from sales: one lot remains and is taken unseen.
        QVERIFY(BazaTestDatabase::exec("DELETE FROM item_stock WHERE id = 11"));
        ItemStockModel::instance()->load(0);
        screen.addItem(item(3));
        QVERIFY(shown.isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, "Automatski izabrane zalihe"));
        QCOMPARE(sale->documentItemModel->at(0)->itemStockId(), 10);
        QCOMPARE(sale->documentItemModel->at(0)->size(), QStringLiteral("M"));

        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_stock (id, subject_id, item_id, quantity, size, color) "
                                       "VALUES (11, 1, 3, 2, 'L', 'plava')"));
        ItemStockModel::instance()->load(0);
        screen.on_insert_clicked();
        QVERIFY(core.document() != sale);
        sale = core.document();
        screen.addItem(item(3));
        QCOMPARE(shown, QStringList { "SizeColorForm" });
        QVERIFY(m_log->contains(QtDebugMsg, "Otkazan izbor boje/velicine"));
        QCOMPARE(sale->documentItemModel->at(0)->itemStockId(), 0);

        ModalDialog::setRunner([&](QDialog *dialog) {
            auto *form = qobject_cast<SizeColorForm *>(dialog);
            shown << dialog->metaObject()->className();
            if (!form || form->tabWidget->currentWidget() != form->listTab)
                return int(QDialog::Rejected);
            form->show();
            if (!QTest::qWaitForWindowExposed(form))
                return int(QDialog::Rejected);
            int row = 0;
            while (form->model()->at(row)->id() != 11)
                ++row;
            doubleClickRow(form->tableView, row);
            return form->result();
        });
        // Ctrl+S on the one selected line: the chooser is shown even where it could choose.
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        selectLine(screen, 0);
        QTest::keyClick(&screen, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shown.size(), 2);
        QVERIFY(m_log->contains(QtDebugMsg, "Izabrane zalihe"));
        QCOMPARE(sale->documentItemModel->at(0)->itemStockId(), 11);
        QCOMPARE(sale->documentItemModel->at(0)->color(), QStringLiteral("plava"));
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT item_stock_id FROM document_item WHERE item_id = 3 AND "
                                                      "document_id = %1").arg(sale->id())).toInt(), 11);

        // Not exactly one line, or a closed sale: refused.
        screen.addItem(item(1));
        screen.itemsTable->selectAll();
        screen.selectSizeColorStock();
        QCOMPARE(screen.lastError(), QStringLiteral("Potrebno je odabrati tacno 1 zapis za zaliha"));
        screen.itemsTable->clearSelection();
        screen.selectSizeColorStock();
        QCOMPARE(screen.lastError(), QStringLiteral("Potrebno je odabrati tacno 1 zapis za zaliha"));
        screen.setReadOnly(true);
        selectLine(screen, 0);
        screen.selectSizeColorStock();
        QVERIFY(screen.lastError().startsWith(QString::fromUtf8("selectSizeColorStock Dokument je zaključen")));
        QCOMPARE(shown.size(), 2);
    }

    // Ctrl+B: the barcode window for the one selected line's item; with no line it opens
    // without an item; with two lines it does not open. The last two say why.
    void barcodeWindowOfTheSelectedLine_data() { TestDatabase::addDriverRows(); }
    void barcodeWindowOfTheSelectedLine()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.addItem(item(1));
        screen.addItem(item(2));
        auto barcodeWindows = &openWindows<ItemBarcodeForm>;
        screen.itemsTable->selectAll();
        screen.editBarcode();
        QVERIFY(barcodeWindows().isEmpty());
        QCOMPARE(screen.lastError(), QStringLiteral("Potrebno je odabrati tacno 1 zapis"));
        screen.setLastError(QString());
        selectLine(screen, 1);
        screen.editBarcode();
        QCOMPARE(barcodeWindows().size(), 1);
        QCOMPARE(barcodeWindows().first()->itemId(), 2);
        QVERIFY(screen.lastError().isEmpty());
        delete barcodeWindows().first();
        screen.itemsTable->clearSelection();
        screen.editBarcode();
        QCOMPARE(barcodeWindows().size(), 1);
        QCOMPARE(barcodeWindows().first()->itemId(), 0);
        QCOMPARE(screen.lastError(), QStringLiteral("Potrebno je odabrati tacno 1 zapis"));
        delete barcodeWindows().first();
    }

    // A line with no lot at all: the chooser opens on hand entry with lot id 0.
    void handEntryWhenNothingListed_data() { TestDatabase::addDriverRows(); }
    void handEntryWhenNothingListed()
    {
        ENGINE_DATABASE();
        item(3)->setFlags(Item::Size);
        auto line = serviceLine();
        SizeColorForm form;
        form.setDocumentItem(line.get());
        QCOMPARE(form.rowCount(), 0);
        QCOMPARE(form.tabWidget->currentWidget(), form.handTab);
        QCOMPARE(form.stockId->text(), QStringLiteral("0"));
        QVERIFY(form.size->isEnabled() && !form.color->isEnabled() && !form.stockId->isEnabled());
        QTest::keyClicks(form.serial, "x");
        QVERIFY(form.workingStock().serial().isEmpty());
        QTest::keyClicks(form.size, "42");
        QVERIFY(form.check());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(line->size().isEmpty());
    }

    // A line whose item the catalogue lacks: said once, nothing listed, nothing applied.
    void unknownItem_data() { TestDatabase::addDriverRows(); }
    void unknownItem()
    {
        ENGINE_DATABASE();
        QVERIFY(seedLots());
        auto line = serviceLine();
        line->insert(QStringLiteral("item_id"), 99);
        SizeColorForm form;
        form.setDocumentItem(line.get());
        QVERIFY(m_log->contains(QtCriticalMsg, "Nije pronadjen artikal id: "));
        QCOMPARE(form.rowCount(), 0);
        QVERIFY(form.itemName->text().isEmpty());
    }

    // A serial number typed by hand reaches the line: lots carry none of their own.
    void typedSerialReachesTheLine_data() { TestDatabase::addDriverRows(); }
    void typedSerialReachesTheLine()
    {
        ENGINE_DATABASE();
        item(3)->setFlags(Item::Serial);
        auto line = serviceLine();
        SizeColorForm form;
        form.setDocumentItem(line.get());
        QTest::keyClicks(form.serial, "SN-778");
        QVERIFY(form.check());
        form.confirm();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(line->serial(), QStringLiteral("SN-778"));
        QCOMPARE(line->missingFlags(nullptr), 0);
    }

    // F4 on one line: the synchroniser fetches the item's stock from the server on its pool;
    // the buttons rest while it loads; empty columns hidden, rows by colour; F5 again; Esc.
    void remoteStockFromTheServer_data() { TestDatabase::addDriverRows(); }
    void remoteStockFromTheServer()
    {
        ENGINE_DATABASE();
        SyncedScreen rig;
        QVERIFY(rig.start());
        BackOfficeServer &server = rig.server;
        PosSync &core = rig.core;
        Retail &screen = *rig.screen;
        screen.addItem(item(1));
        const QJsonArray lots {
            QJsonObject { { "id", 71 }, { "subject_id", 1 }, { "item_id", 1 }, { "quantity", 3 }, { "color", "zuta" } },
            QJsonObject { { "id", 72 }, { "subject_id", 2 }, { "item_id", 1 }, { "quantity", 5 }, { "color", "bijela" } },
        };
        server.setReply("pull", QJsonDocument(QJsonObject { { "item_stock", lots } }).toJson());
        // Slow enough that a loaded machine still sees the load under way.
        server.setFault(BackOfficeServer::Delay, 2000);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        selectLine(screen, 0);
        QTest::keyClick(&screen, Qt::Key_F4);
        QPointer<ItemStockForm> form = openWindow<ItemStockForm>();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->id->text(), QStringLiteral("1"));
        QCOMPARE(form->code->text(), QStringLiteral("K1"));
        QCOMPARE(form->name->text(), QStringLiteral("Kafa"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->select->isEnabled() && !form->refreshButton->isEnabled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(form->refreshButton->isEnabled() && form->proxy()->rowCount() == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(core.backgroundFuture().isFinished(), 20000);
        QCOMPARE(server.lastRequest().body.value("item_stock").toArray(), QJsonArray { 1 });
        server.setFault(BackOfficeServer::NoFault);
        QVERIFY(form->select->isEnabled());
        QCOMPARE(iconImage(form->refreshButton->icon()), stateImage(&ActiveIcon::success));
        QVERIFY(form->tableView->isColumnHidden(4) && form->tableView->isColumnHidden(6));
        QVERIFY(!form->tableView->isColumnHidden(5));
        QCOMPARE(form->tableView->horizontalHeader()->sortIndicatorSection(), 5);
        const Qt::SortOrder order = form->tableView->horizontalHeader()->sortIndicatorOrder();
        QCOMPARE(form->proxy()->index(0, 5).data().toString(),
                 QString::fromLatin1(order == Qt::AscendingOrder ? "bijela" : "zuta"));

        // F3: the item chosen in the search is fetched; a search left without one keeps it.
        QList<Item *> choices { item(2), nullptr };
        ModalDialog::setRunner([&choices](QDialog *dialog) {
            auto *search = qobject_cast<ItemSearchForm *>(dialog);
            if (!search || choices.isEmpty())
                return int(QDialog::Rejected);
            search->selectedItem = choices.takeFirst();
            return int(search->selectedItem ? QDialog::Accepted : QDialog::Rejected);
        });
        for (int round = 0; round < 2; ++round) {
            // The buttons come back once the loaded rows reach the form, a moment after the
            // load itself has finished: F3 on a disabled button would choose nothing.
            QTRY_VERIFY_WITH_TIMEOUT(form->select->isEnabled(), 20000);
            const int before = pulls(server);
            QTest::keyClick(form, Qt::Key_F3);
            QTRY_VERIFY_WITH_TIMEOUT(pulls(server) == before + 1 && core.backgroundFuture().isFinished(), 20000);
            QCOMPARE(core.remoteStockModel()->itemId(), 2);
            QCOMPARE(form->name->text(), QStringLiteral("Voda"));
            QCOMPARE(server.lastRequest().body.value("item_stock").toArray(), QJsonArray { 2 });
        }
        QVERIFY(choices.isEmpty());
        QVERIFY(m_log->contains(QtWarningMsg, "Artikal nije odabran"));
        QTRY_VERIFY(form->refreshButton->isEnabled());

        // A failing server: the buttons come back, the rows stay.
        server.setFault(BackOfficeServer::ServerError);
        const int asked = server.requests().size();
        QTest::keyClick(form, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == asked + 1 && core.backgroundFuture().isFinished(), 20000);
        QTRY_VERIFY(form->refreshButton->isEnabled());
        QCOMPARE(form->proxy()->rowCount(), 2);
        const QImage failed = iconImage(form->refreshButton->icon());
        QVERIFY(failed != stateImage(&ActiveIcon::success) && failed != stateImage(&ActiveIcon::clear));
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(!form);
    }

    // F4 with two lines selected: no item, empty labels and list, nothing asked of the
    // server. Without an engine the window only shows itself.
    void remoteStockWithoutOneLine_data() { TestDatabase::addDriverRows(); }
    void remoteStockWithoutOneLine()
    {
        ENGINE_DATABASE();
        {
            SyncedScreen rig;
            QVERIFY(rig.start());
            Retail &screen = *rig.screen;
            screen.addItem(item(1));
            screen.addItem(item(2));
            screen.itemsTable->selectAll();
            screen.showRemoteStock();
            ItemStockForm *form = openWindow<ItemStockForm>();
            QVERIFY(form);
            QVERIFY(form->id->text().isEmpty() && form->name->text().isEmpty());
            QCOMPARE(form->proxy()->rowCount(), 0);
            QVERIFY(m_log->contains(QtWarningMsg, "Nije odabran artikal za provjeru zaliha"));
            QCOMPARE(pulls(rig.server), 0);
            // An item the catalogue lacks shows the id asked for and nothing else.
            rig.core.remoteStockModel()->setItemId(99);
            form->paintSelectedItems();
            QCOMPARE(form->id->text(), QStringLiteral("99"));
            QVERIFY(form->code->text().isEmpty() && form->name->text().isEmpty());
            delete form;
        }
        ItemStockForm alone;
        alone.show();
        alone.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&alone));
        alone.refresh();
        alone.refreshButton->click();
        QCOMPARE(m_log->count(QtCriticalMsg, "Nije podesen model podataka"), 2);
    }
};

QTEST_MAIN(TestRetailStock)
#include "tst_retailstock.moc"
