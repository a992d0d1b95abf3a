// The sales screen's other look-ups: the barcode and stock search dialogs, the item card
// on both drivers, and the screen's ways to them (F3, the search field's actions, the
// item card, the barcode window's item search).
#include "itemdialogsdatabase.h"
#include "db/sqlperiod.h"
#include "growndatabase.h"
#include "db/record.h"
#include "gui/filterlineedit.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "pos/sales/itembarcodeform.h"
#include "pos/sales/itembarcodesearchform.h"
#include "pos/sales/itemcardmodel.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sales/itemsearchform.h"
#include "pos/sales/itemstocksearchform.h"
#include "pos/sales/retail.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
/// The texts of one column of a view's model, top to bottom.
QStringList columnTexts(const QAbstractItemModel *model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

/// The second store the engine tests add.
constexpr int kSecondStoreId = 3;

/// Documents of the item card around the fixed "today" (17 December): their lines (one of
/// them typed by hand, of no catalogue item), the installation's store and the second one,
/// closed and open documents, the edges of the day. On SQLite one date is stored the way
/// records write it (with its offset).
bool seedCard()
{
    const bool sqlite = BazaTestDatabase::isSqlite();
    const QString noonIso = Record::isoDateTime(QDateTime(QDate(2026, 12, 17), QTime(12, 0)));
    const QString noon = sqlite ? noonIso : QStringLiteral("2026-12-17 12:00:00");
    return DocumentDatabase::execAll({
        QStringLiteral("INSERT INTO document (id, type_id, type, supplier_id, customer_id, issue_date, status, "
                       "description) VALUES "
                       "(101, 1, 'invoice', %2, 6, '2026-12-17 00:00:00', 'ok', 'prva'), "
                       "(102, 1, 'invoice', %2, 6, '2026-12-18 00:00:00', 'ok', 'sutra'), "
                       "(103, 1, 'invoice', %2, 6, '2026-12-16 23:59:59', 'ok', 'juce'), "
                       "(104, 1, 'invoice', %2, 6, '2026-12-17 08:00:00', 'open', 'otvoren'), "
                       "(105, 1, 'invoice', %3, 6, '2026-12-17 09:00:00', 'ok', 'drugi magacin'), "
                       "(106, 3, 'invoice', 6, %2, '%1', 'ok', 'povrat')")
            .arg(noon)
            .arg(EngineDatabase::kStoreId)
            .arg(kSecondStoreId),
        "INSERT INTO document_item (id, document_id, item_id, description, quantity, price, discount) VALUES "
        "(1, 101, 1, 'Kafa', 2, 3.5, 1), (2, 101, 2, 'Voda', 0, 3, 0), (3, 101, NULL, 'Nepoznat', 1, 1, 0), "
        "(4, 102, 1, 'Kafa', 1, 3.5, 0), (5, 103, 1, 'Kafa', 1, 3.5, 0), (6, 104, 1, 'Kafa', 1, 3.5, 0), "
        "(7, 105, 2, 'Voda', 3, 3, 0), (8, 106, 2, 'Voda', 1, 3, 0.5)",
    });
}

/// Answers the item search by typing `name` and confirming the first row; an empty name
/// cancels. Remembers what the caller handed the dialog.
struct ItemSearchAnswer
{
    QString name;
    int shown = 0;
    bool priceEditable = true;
    QStringList dialogs;
    explicit ItemSearchAnswer(const QString &typed)
        : name(typed)
    {
        ModalDialog::setRunner([this](QDialog *dialog) {
            dialogs << dialog->metaObject()->className();
            auto *search = qobject_cast<ItemSearchForm *>(dialog);
            if (!search)
                return int(QDialog::Rejected);
            ++shown;
            priceEditable = search->priceEditable();
            if (name.isEmpty()) {
                search->on_cancel_clicked();
            } else {
                QTest::keyClicks(search->name, name);
                search->on_confirm_clicked();
            }
            return search->result();
        });
    }
    ~ItemSearchAnswer() { ModalDialog::setRunner(nullptr); }
};

QAction *fieldAction(QLineEdit *field, const QString &toolTip)
{
    for (QAction *action : field->actions())
        if (action->toolTip() == toolTip)
            return action;
    return nullptr;
}
} // namespace

class TestItemLookups : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase()
    {
        // The item search reads its settings from a folder of the test's own.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QVERIFY(EngineDatabase::startTestProgram());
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

    void barcodeSearch()
    {
        ITEM_DIALOGS_SQLITE();
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES "
                                       "(1, 1, '12345', 1), (2, 2, '281234500000', 1), (3, 99, '777', 1), "
                                       "(4, 10, 'AB-77', 1), (5, 10, 'ab-78', 1)"));
        ItemBarcodeModel::instance()->load();
        ItemBarcodeSearchForm form;
        QCOMPARE(form.objectName(), QStringLiteral("ItemBarcodeSearchForm"));
        QAbstractItemModel *shown = form.tableView->model();
        QCOMPARE(shown->rowCount(), 5);
        QCOMPARE(shown->columnCount(), 3);
        QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("artikal"));
        // A part anywhere in the barcode, case-sensitive; names are not searched.
        QTest::keyClicks(form.lineEdit, "234");
        QStringList found = columnTexts(shown, 0);
        found.sort();
        QCOMPARE(found, (QStringList { "12345", "281234500000" }));
        form.lineEdit->setText("AB");
        QCOMPARE(columnTexts(shown, 0), QStringList { "AB-77" });
        QCOMPARE(columnTexts(shown, 1), QStringList { "Sok od jabuke" });
        form.lineEdit->setText("Kafa");
        QCOMPARE(shown->rowCount(), 0);
        form.lineEdit->setText("777");
        QVERIFY(shown->index(0, 1).data().toString().startsWith("No item found for barcode"));
        form.lineEdit->clear();
        QCOMPARE(shown->rowCount(), 5);
        // Sorting by a header click, both ways.
        QHeaderView *header = form.tableView->horizontalHeader();
        QStringList ascending { "12345", "281234500000", "777", "AB-77", "ab-78" };
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 3, 3));
            QStringList expected = ascending;
            if (header->sortIndicatorOrder() == Qt::DescendingOrder)
                std::reverse(expected.begin(), expected.end());
            QCOMPARE(columnTexts(shown, 0), expected);
        }
        QCOMPARE(form.tableView->itemDelegateForColumn(2)->metaObject()->className(),
                 QByteArray("DecimalNumberDelegate"));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Filter  \"234\"")));
    }

    void stockSearch()
    {
        ITEM_DIALOGS_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE item_stock SET batch = 'L1', color = 'crvena', size = 'XL' "
                                       "WHERE id = 10"));
        ItemStockModel::instance()->load(0);
        ItemStockSearchForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Pretraga zaliha"));
        QAbstractItemModel *shown = form.tableView->model();
        QCOMPARE(shown->columnCount(), 6);
        QCOMPARE(shown->rowCount(), 4);
        QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Magacin\nLokacija"));
        // One row per stock entry; store and location share a cell, the lot's attributes another.
        QTest::keyClicks(form.lineEdit, "Sok");
        QCOMPARE(columnTexts(shown, 0), (QStringList { "10", "11" }));
        QCOMPARE(shown->index(0, 2).data().toString(), QStringLiteral("Prodavnica\n"));
        QCOMPARE(shown->index(0, 3).data().toString(), QStringLiteral("L1\ncrvena\nXL\n\n"));
        QCOMPARE(shown->index(1, 2).data().toString(), QStringLiteral("Magacin Sjever\n"));
        form.lineEdit->setText("sok"); // the names are written with a capital
        QCOMPARE(shown->rowCount(), 0);
        form.lineEdit->clear();
        QCOMPARE(shown->rowCount(), 4);
    }

    void searchDialogsClose_data()
    {
        QTest::addColumn<bool>("stock");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        for (bool stock : { false, true }) {
            const char *dialog = stock ? "stock" : "barcode";
            QTest::addRow("%s OK", dialog) << stock << "ok" << int(QDialog::Accepted);
            QTest::addRow("%s Cancel", dialog) << stock << "cancel" << int(QDialog::Rejected);
            QTest::addRow("%s Esc", dialog) << stock << "esc" << int(QDialog::Rejected);
        }
    }
    void searchDialogsClose()
    {
        QFETCH(bool, stock);
        QFETCH(QString, how);
        QFETCH(int, result);
        ITEM_DIALOGS_SQLITE();
        std::unique_ptr<CatalogFilterDialog> form;
        if (stock)
            form.reset(new ItemStockSearchForm);
        else
            form.reset(new ItemBarcodeSearchForm);
        form->show();
        if (how == "esc")
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            form->buttonBox->button(how == "ok" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), result);
    }

    void itemCard_data() { TestDatabase::addDriverRows(); }
    void itemCard()
    {
        ITEM_DIALOGS_DATABASE();
        QVERIFY(seedCard());
        const auto ids = [](const ItemHistoryForm &card) {
            QStringList listed = columnTexts(card.sortModel, 0);
            listed.sort();
            return listed;
        };

        ItemHistoryForm store(EngineDatabase::kStoreId);
        QCOMPARE(store.windowTitle(), QStringLiteral("Kartica artikla"));
        QCOMPARE(store.dtStart->dateTime(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QCOMPARE(store.dtEnd->dateTime(), QDateTime(QDate(2026, 12, 18), QTime(0, 0)));
        QCOMPARE(store.sortModel->rowCount(), 0); // nothing before the first load
        QTest::mouseClick(store.showHistory, Qt::LeftButton);
        store.tableView->sortByColumn(0, Qt::AscendingOrder);
        // From today 00:00:00 up to, not including, tomorrow 00:00:00; only closed documents,
        // lines with a quantity and items of the catalogue table.
        QCOMPARE(ids(store), (QStringList { "101", "106" }));
        // The amount is the quantity times the price less the line's discount.
        QCOMPARE(store.sortModel->index(0, 6).data().toDouble(), 6.0);
        QCOMPARE(store.sortModel->index(1, 6).data().toDouble(), 2.5);
        QCOMPARE(store.sortModel->headerData(6, Qt::Horizontal).toString(), QStringLiteral("iznos"));
        // The document's time as local time, stored with its offset or without one.
        QCOMPARE(store.sortModel->index(0, 1).data().toString(), QStringLiteral("2026-12-17 00:00:00"));
        QCOMPARE(store.sortModel->index(1, 1).data().toString(), QStringLiteral("2026-12-17 12:00:00"));

        ItemHistoryForm second(kSecondStoreId);
        QTest::mouseClick(second.showHistory, Qt::LeftButton);
        QCOMPARE(ids(second), QStringList { "105" });

        ItemHistoryForm every(0);
        QTest::mouseClick(every.showHistory, Qt::LeftButton);
        QCOMPARE(ids(every), (QStringList { "101", "105", "106" }));
        // Sorting by a header reorders the rows without loading them again.
        m_log->clear();
        for (Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
            every.tableView->horizontalHeader()->setSortIndicator(5, order);
            const QStringList byQuantity = columnTexts(every.sortModel, 0);
            QCOMPARE(byQuantity, order == Qt::AscendingOrder ? (QStringList { "106", "101", "105" })
                                                             : (QStringList { "105", "101", "106" }));
        }
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("Greska")), 0);

        every.dtStart->setDateTime(QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        every.dtEnd->setDateTime(QDateTime(QDate(2026, 12, 19), QTime(0, 0)));
        QTest::mouseClick(every.showHistory, Qt::LeftButton);
        QCOMPARE(every.sortModel->rowCount(), 5);
        every.dtStart->setDateTime(QDateTime(QDate(2026, 12, 18), QTime(0, 0)));
        every.dtEnd->setDateTime(QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QTest::mouseClick(every.showHistory, Qt::LeftButton);
        QCOMPARE(every.sortModel->rowCount(), 0); // a start after the end lists nothing
        QVERIFY(m_log->texts(QtWarningMsg).filter("Greska ucitavanja kartice artikla").isEmpty());
    }

    // A long period is read a page at a time as the view scrolls; page by page it lists what
    // the card's former single statement (every line of the period, of the item or of all
    // items, of the store) listed.
    void itemCardReadsPages_data() { TestDatabase::addDriverRows(); }
    void itemCardReadsPages()
    {
        ITEM_DIALOGS_DATABASE();
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(3 * GrownDatabase::kSalesPerDay, 10, QDate(2026, 12, 17), &grown));
        const auto whole = [](int item, const QDateTime &from, const QDateTime &to) {
            const QSqlDatabase db = BazaTestDatabase::connection();
            const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
            SqlQuery query(db);
            query.prepare(QStringLiteral("SELECT d.id, di.quantity FROM document_item di INNER JOIN document d ON d.id = "
                                         "di.document_id INNER JOIN item i ON i.id = di.item_id where (%1 < %2 or "
                                         ":maxDate IS NULL) AND (%1 >= %3 or :minDate IS NULL) AND ((d.supplier_id = "
                                         ":home) OR (d.customer_id = :home) OR (:home = 0)) AND ((di.item_id = :item) "
                                         "OR :item IS NULL) AND di.quantity <> 0 AND d.status = 'ok'")
                              .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":maxDate")),
                                   SqlPeriod::comparable(db, QStringLiteral(":minDate"))));
            query.bindValue(QStringLiteral(":minDate"), SqlPeriod::boundValue(query.driver(), from));
            query.bindValue(QStringLiteral(":maxDate"), SqlPeriod::boundValue(query.driver(), to));
            query.bindValue(QStringLiteral(":home"), EngineDatabase::kStoreId);
            query.bindValue(QStringLiteral(":item"), item ? QVariant(item) : QVariant(QVariant::Int));
            QStringList rows;
            if (!query.exec())
                rows << query.lastError().text();
            while (query.next())
                rows << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString();
            rows.sort();
            return rows;
        };
        const QDateTime from(QDate(2026, 12, 16), QTime(12, 0));
        const QDateTime to(QDate(2026, 12, 17), QTime(12, 0));
        Item best;
        best.setId(int(grown.bestSeller));
        best.setName(QStringLiteral("Artikal 0"));
        for (Item *chosen : { static_cast<Item *>(nullptr), &best }) {
            ItemHistoryForm card(EngineDatabase::kStoreId);
            card.setCardItem(chosen);
            card.dtStart->setDateTime(from);
            card.dtEnd->setDateTime(to);
            QTest::mouseClick(card.showHistory, Qt::LeftButton);
            QAbstractItemModel *lines = card.resultModel;
            const QStringList expected = whole(chosen ? chosen->id() : 0, from, to);
            QVERIFY(expected.size() > 256);
            QCOMPARE(lines->rowCount(), 256);
            while (lines->canFetchMore(QModelIndex()))
                lines->fetchMore(QModelIndex());
            QStringList listed;
            for (int r = 0; r < lines->rowCount(); ++r)
                listed << lines->index(r, 0).data().toString() + QLatin1Char('|') + lines->index(r, 5).data().toString();
            listed.sort();
            QCOMPARE(listed, expected);
        }
    }

    // One document written later for a past day: that day's card lists it, and its pages
    // walk the day's documents and that one, not the item's history since (MariaDB counts
    // the index entries read; SQLite keeps no such count).
    void itemCardWalksOnlyThePeriod_data() { TestDatabase::addDriverRows(); }
    void itemCardWalksOnlyThePeriod()
    {
        ITEM_DIALOGS_DATABASE();
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(6 * GrownDatabase::kSalesPerDay, 10, QDate(2026, 12, 17), &grown));
        const qint64 late = grown.lastDocument + 1;
        const QDateTime from(QDate(2026, 12, 12), QTime(0, 0));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, "
                                                      "supplier_id) VALUES (%1, 'racun', 1, %2, 'ok', %3)")
                                           .arg(late)
                                           .arg(EngineDatabase::written(from.addSecs(3600)))
                                           .arg(EngineDatabase::kStoreId)));
        QVERIFY(
            BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, "
                                                  "total, tax_id) VALUES (%1, %2, 7, 1, 7, 1)")
                                       .arg(late)
                                       .arg(grown.bestSeller)));
        const auto handlerReads = [] {
            qint64 reads = 0;
            if (!BazaTestDatabase::isSqlite()) {
                // The index entries and rows read by key; the status statement's own scan of
                // its table (Handler_read_rnd_next) is left out.
                for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral(
                         "SHOW SESSION STATUS WHERE Variable_name IN ('Handler_read_key', 'Handler_read_next', "
                         "'Handler_read_prev')")))
                    reads += row.value(1).toLongLong();
            }
            return reads;
        };
        Item best;
        best.setId(int(grown.bestSeller));
        best.setName(QStringLiteral("Artikal 0"));
        ItemHistoryForm card(EngineDatabase::kStoreId);
        card.setCardItem(&best);
        card.dtStart->setDateTime(from);
        card.dtEnd->setDateTime(from.addDays(1));
        const qint64 before = handlerReads();
        QTest::mouseClick(card.showHistory, Qt::LeftButton);
        QAbstractItemModel *lines = card.resultModel;
        while (lines->canFetchMore(QModelIndex()))
            lines->fetchMore(QModelIndex());
        const qint64 reads = handlerReads() - before;
        QVERIFY(lines->rowCount() > 50);
        QCOMPARE(lines->index(lines->rowCount() - 1, 0).data().toLongLong(), late);
        QCOMPARE(lines->index(lines->rowCount() - 1, 5).data().toDouble(), 7.0);
        if (!BazaTestDatabase::isSqlite()) {
            // The day's documents by the date index (for their bounds, then their ids), and a
            // few reads by key per line listed; the walk through the five days after read
            // eight times as many.
            const qint64 bound = 5 * GrownDatabase::kSalesPerDay + 5 * lines->rowCount();
            QVERIFY2(reads < bound, qPrintable(QStringLiteral("%1 reads, bound %2").arg(reads).arg(bound)));
        }
    }

    void itemCardStatementFails()
    {
        ITEM_DIALOGS_SQLITE();
        QVERIFY(seedCard());
        ItemHistoryForm card(0);
        QTest::mouseClick(card.showHistory, Qt::LeftButton);
        QCOMPARE(card.sortModel->rowCount(), 3);
        QVERIFY(BazaTestDatabase::exec("ALTER TABLE document_item RENAME TO document_item_old"));
        QTest::mouseClick(card.showHistory, Qt::LeftButton);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Greska ucitavanja kartice artikla")));
        QCOMPARE(card.sortModel->rowCount(), 0);
    }

    void itemCardChoosesItem()
    {
        ITEM_DIALOGS_SQLITE();
        QVERIFY(seedCard());
        ItemHistoryForm card(0);
        {
            ItemSearchAnswer answer("Voda");
            QTest::mouseClick(card.itemSearch, Qt::LeftButton);
            QCOMPARE(answer.shown, 1);
        }
        QCOMPARE(card.item->text(), QStringLiteral("Voda"));
        QStringList listed = columnTexts(card.sortModel, 0);
        listed.sort();
        QCOMPARE(listed, (QStringList { "105", "106" }));
        {
            // Cancel returns the card to every item, loaded at once.
            ItemSearchAnswer answer { QString() };
            QTest::mouseClick(card.itemSearch, Qt::LeftButton);
        }
        QVERIFY(!card.cardItem());
        QCOMPARE(card.item->text(), QStringLiteral("Svi artikli"));
        QCOMPARE(card.sortModel->rowCount(), 3);
    }

    void advancedSearchFromScreen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen"); // empty: the search is cancelled
        QTest::addColumn<double>("quantity"); // of water on the document
        QTest::addColumn<QString>("field"); // the search field afterwards
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << "" << "Voda" << 1.0 << "" << "";
        QTest::newRow("typed quantity") << "3*" << "Voda" << 3.0 << "" << "";
        QTest::newRow("negative quantity") << "-2*" << "Voda" << -2.0 << "" << "";
        QTest::newRow("unreadable quantity") << "abc*" << "Voda" << 1.0 << "" << "Neispravna kolicina abc*";
        QTest::newRow("zero quantity") << "0*" << "Voda" << 1.0 << "" << "Neispravna kolicina 0*";
        QTest::newRow("cancelled") << "3*" << "" << 0.0 << "3*" << "";
    }
    void advancedSearchFromScreen()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(double, quantity);
        QFETCH(QString, field);
        QFETCH(QString, message);
        ITEM_DIALOGS_SQLITE();
        PosCore core;
        Retail screen;
        QAction *f3 = fieldAction(screen.searchString, QStringLiteral("[F3] Napredna pretraga artikala"));
        QVERIFY(f3);
        QCOMPARE(f3->shortcut(), QKeySequence(Qt::Key_F3));
        screen.searchString->setText(typed);
        ItemSearchAnswer answer(chosen);
        f3->trigger();
        QCOMPARE(answer.shown, 1);
        QVERIFY(!answer.priceEditable); // the screen's own setting
        double water = 0;
        DocumentItemModel *lines = core.document()->documentItemModel;
        for (int row = 0; row < lines->rowCount(); ++row)
            if (lines->at(row)->itemId() == 2)
                water += lines->at(row)->quantity();
        QCOMPARE(water, quantity);
        QCOMPARE(screen.searchString->text(), field);
        // The message is shown before the dialog opens; a line added after it clears it.
        if (!message.isEmpty())
            QVERIFY(m_log->contains(QtWarningMsg, message));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Ukljucena napredna pretraga artikala, magacin:")));
    }

    void advancedSearchRefusedOnClosedDocument()
    {
        ITEM_DIALOGS_SQLITE();
        PosCore core;
        Retail screen;
        screen.setReadOnly(true);
        ItemSearchAnswer answer("Voda");
        screen.searchItem();
        QCOMPARE(answer.shown, 0);
        QCOMPARE(screen.lastError(), QString::fromUtf8("searchItemForm Dokument je zaključen i ne može se mijenjati")
                                         + QString::number(core.document()->id()));
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);
    }

    void screenOpensLookups()
    {
        ITEM_DIALOGS_SQLITE();
        PosCore core;
        Retail screen;
        ItemSearchAnswer answer("Voda");
        fieldAction(screen.searchString, QStringLiteral("Pretraga artikala po barkodu"))->trigger();
        fieldAction(screen.searchString, QString::fromUtf8("Pretraga artikala po šifri"))->trigger();
        QCOMPARE(answer.dialogs, (QStringList { "ItemBarcodeSearchForm", "ItemStockSearchForm" }));
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);

        // The item card: a free window of the engine's store, gone when closed.
        core.setStoreId(EngineDatabase::kStoreId);
        screen.showItemHistory();
        ItemHistoryForm *card = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<ItemHistoryForm *>(window))
                card = found;
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QCOMPARE(card->storeId(), EngineDatabase::kStoreId);
        QPointer<ItemHistoryForm> watched(card);
        card->close();
        QTRY_VERIFY(!watched);
    }

    void barcodeWindowChoosesItem()
    {
        ITEM_DIALOGS_SQLITE();
        PosCore core;
        ItemBarcodeForm form;
        QVERIFY(form.search);
        {
            ItemSearchAnswer answer("Sok od");
            QTest::mouseClick(form.search, Qt::LeftButton);
            QVERIFY(!answer.priceEditable);
        }
        QCOMPARE(form.itemId(), 10);
        QVERIFY(form.itemName->text().startsWith(QStringLiteral("S10 (id: 10)")));
        {
            ItemSearchAnswer cancelled { QString() };
            QTest::mouseClick(form.search, Qt::LeftButton);
        }
        QCOMPARE(form.itemId(), 10);
    }
};

QTEST_MAIN(TestItemLookups)
#include "tst_itemlookups.moc"
