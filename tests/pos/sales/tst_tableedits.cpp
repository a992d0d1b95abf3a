// What the manager changes in "Tabele" reaches the open sales screen at once: a new price
// sells at once (the line already on the sale keeps its own), a new item and a new barcode
// are found; every loaded table model takes its edited and deleted rows.
#include "db/baza.h"
#include "enginedatabase.h"
#include "gui/admin/recordeditform.h"
#include "gui/admin/recordselectform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/retail.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/usermodel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlRelationalTableModel>
#include <QTableView>
#include <QtTest>

namespace {
/// The administration window of one table, as "Tabele" opens it.
struct TableWindow
{
    explicit TableWindow(const QString &table)
    {
        form.setTableName(table);
        list = form.findChild<RecordSelectForm *>(QStringLiteral("recordSelectForm"));
        editor = form.findChild<RecordEditForm *>(QStringLiteral("recordEditForm"));
        for (QComboBox *combo : editor->findChildren<QComboBox *>())
            combo->setCurrentIndex(-1);
    }
    QLineEdit *field(const char *name) const { return editor->findChild<QLineEdit *>(QLatin1String(name)); }
    /// Makes the row of `id` the editor's row.
    bool pick(int id)
    {
        QSqlRelationalTableModel *model = form.model();
        auto *view = list->findChild<QTableView *>(QStringLiteral("table"));
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, model->fieldIndex(QStringLiteral("id"))).data().toInt() == id) {
                view->setCurrentIndex(model->index(row, model->fieldIndex(QStringLiteral("id"))));
                return true;
            }
        }
        return false;
    }
    /// Clicks `button` of the editor; what the editor shows under its buttons, empty when
    /// the write succeeded.
    QString click(const char *button)
    {
        editor->findChild<QPushButton *>(QLatin1String(button))->click();
        return editor->findChild<QLabel *>(QStringLiteral("error"))->text();
    }

    TableAdministrationForm form;
    RecordSelectForm *list;
    RecordEditForm *editor;
};

void forgetTableModels()
{
    qDeleteAll(Baza::relationalTableModelMap);
    Baza::relationalTableModelMap.clear();
}

// A line's price is kept with more decimals than the catalogue's.
bool samePrice(double line, double catalogue)
{
    return qAbs(line - catalogue) < 0.001;
}

void scan(Retail &screen, const QString &text)
{
    screen.searchString->setText(text);
    QTest::keyClick(screen.searchString, Qt::Key_Return);
}
} // namespace

class TestTableEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init() { forgetTableModels(); }
    void cleanup()
    {
        forgetTableModels();
        ModalDialog::setRunner(nullptr);
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void theSalesScreenSellsWhatTheManagerChanged_data() { TestDatabase::addDriverRows(); }
    void theSalesScreenSellsWhatTheManagerChanged()
    {
        ENGINE_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        PosCore core;
        Retail screen;
        scan(screen, QStringLiteral("K1"));
        DocumentItemModel *lines = core.document()->documentItemModel;
        QCOMPARE(lines->rowCount(), 1);
        QVERIFY(samePrice(lines->at(0)->price(), 3.5));

        // The price of "Kafa" changed: the next one sells at the new price, the line on the
        // sale keeps its own.
        {
            TableWindow items(QStringLiteral("item"));
            QVERIFY(items.pick(1));
            items.field("price")->setText(QStringLiteral("3.75"));
            QCOMPARE(items.click("save"), QString());
        }
        scan(screen, QStringLiteral("K1"));
        QCOMPARE(lines->rowCount(), 2);
        QVERIFY(samePrice(lines->at(0)->price(), 3.5));
        QVERIFY(samePrice(lines->at(1)->price(), 3.75));

        // A new item and a new barcode of it are found at once.
        {
            TableWindow items(QStringLiteral("item"));
            items.field("name")->setText(QStringLiteral("Čaj"));
            items.field("code")->setText(QStringLiteral("C9"));
            items.field("price")->setText(QStringLiteral("2"));
            QCOMPARE(items.click("insert"), QString());
        }
        const QVariant tea = EngineDatabase::value(QStringLiteral("SELECT id FROM item WHERE code = 'C9'"));
        QVERIFY(tea.isValid());
        scan(screen, QStringLiteral("C9"));
        QCOMPARE(screen.lastError(), QString());
        QCOMPARE(lines->rowCount(), 3);
        QCOMPARE(lines->at(2)->itemId(), tea.toInt());
        {
            TableWindow barcodes(QStringLiteral("item_barcode"));
            auto *item = barcodes.editor->findChild<QComboBox *>(QStringLiteral("item_id"));
            item->setCurrentIndex(item->findText(QStringLiteral("Čaj")));
            QVERIFY(item->currentIndex() >= 0);
            barcodes.field("barcode")->setText(QStringLiteral("3890000000017"));
            QCOMPARE(barcodes.click("insert"), QString());
        }
        scan(screen, QStringLiteral("3890000000017"));
        QCOMPARE(screen.lastError(), QString());
        QCOMPARE(lines->rowCount(), 3);
        QCOMPARE(lines->at(2)->quantity(), 2.0);

        // The shared models outlive this database: "Kafa" goes back to its price.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE item SET price = 3.5 WHERE id = 1")));
        emit Baza::instance()->rowChanged(QStringLiteral("item"), 1, Baza::RowUpdated);
        QCOMPARE(static_cast<Item *>(ItemModel::instance()->map.value(1))->price(), 3.5);
        ItemBarcodeModel::instance()->load();
    }

    // Each loaded table model takes the row the editor saved, and lets go of one deleted
    // (the shared models outlive this database: the row is not wanted afterwards).
    void everyLoadedModelTakesItsEditedRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("taxes") << "tax" << "name" << "PDV 21 %";
        QTest::newRow("payment types") << "payment_type" << "name" << "Gotovina EUR";
        QTest::newRow("subjects") << "subject" << "name" << "Petar Petrović";
        QTest::newRow("users") << "user" << "name" << "Blagajnik";
        QTest::newRow("discounts") << "discount" << "name" << "Popust 5";
        QTest::newRow("groups") << "item" << "name" << "Topli napici";
    }
    void everyLoadedModelTakesItsEditedRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, text);
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        PosCore core;
        if (table == QLatin1String("discount"))
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO discount (id, name, percent) VALUES (7, 'Popust', 5)")));
        if (table == QLatin1String("user")) // the editor saves every column of the row
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE user SET password_hash = 'x' WHERE password_hash = ''")));
        if (table == QLatin1String("item"))
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO item (id, type_id, name) VALUES (7, 0, 'Napici')")));
        const int id = EngineDatabase::value(QStringLiteral("SELECT MAX(id) FROM %1").arg(table)).toInt();
        const QHash<QString, std::function<Record *(int)>> held {
            { QStringLiteral("tax"), [](int id) { return TaxModel::instance()->map.value(id); } },
            { QStringLiteral("payment_type"), [](int id) { return PaymentTypeModel::instance()->map.value(id); } },
            { QStringLiteral("subject"), [](int id) { return SubjectModel::instance()->map.value(id); } },
            { QStringLiteral("user"), [](int id) { return UserModel::instance()->map.value(id); } },
            { QStringLiteral("discount"), [](int id) { return DiscountModel::instance()->map.value(id); } },
            { QStringLiteral("item"), [&core](int id) { return core.collectionModel()->map.value(id); } },
        };
        {
            TableWindow window(table);
            QVERIFY(window.pick(id));
            window.field(qPrintable(column))->setText(text);
            QCOMPARE(window.click("save"), QString());
        }
        Record *row = held.value(table)(id);
        QVERIFY(row);
        QCOMPARE(row->value(column).toString(), text);
        // Deleted, it leaves the model.
        {
            ModalDialog::setRunner([](QDialog *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>()) {
                    if (box->buttonRole(button) == QMessageBox::AcceptRole)
                        button->click();
                }
                return int(QDialog::Accepted);
            });
            TableWindow window(table);
            QVERIFY(window.pick(id));
            QCOMPARE(window.click("remove"), QString());
        }
        QVERIFY(!held.value(table)(id));
    }
};

QTEST_MAIN(TestTableEdits)
#include "tst_tableedits.moc"
