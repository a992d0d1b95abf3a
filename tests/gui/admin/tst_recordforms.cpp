// The row list and the row editor of a table's administration window, driven as a user
// would: insert a row through the editor, find it with the filter, edit it, remove it,
// and check the table each time; failing writes and hostile filter texts.
#include "adminforms.h"
#include "admintables.h"
#include "gui/admin/recordeditform.h"
#include "gui/admin/recordselectform.h"
#include "gui/admin/tableadministrationform.h"
#include "logcapture.h"
#include "shippeddatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlRelationalTableModel>
#include <QTableView>
#include <QtTest>

using namespace AdminForms;

namespace {
QList<QVariantList> items()
{
    return AdminTables::rows(QStringLiteral("SELECT name, code, tax_id FROM item ORDER BY id"));
}

/// One administration window of table "item" and its parts.
struct ItemWindow
{
    ItemWindow()
    {
        form.setTableName(QStringLiteral("item"));
        list = form.findChild<RecordSelectForm *>(QStringLiteral("recordSelectForm"));
        editor = form.findChild<RecordEditForm *>(QStringLiteral("recordEditForm"));
        view = list->findChild<QTableView *>(QStringLiteral("table"));
        filter = list->findChild<QLineEdit *>(QStringLiteral("filter"));
        name = editor->findChild<QLineEdit *>(QStringLiteral("name"));
        code = editor->findChild<QLineEdit *>(QStringLiteral("code"));
        tax = editor->findChild<QComboBox *>(QStringLiteral("tax_id"));
        error = editor->findChild<QLabel *>(QStringLiteral("error"));
    }

    QSqlRelationalTableModel *model() const { return form.model(); }
    QVariantList listedNames() const { return AdminTables::column(model(), model()->fieldIndex(QStringLiteral("name"))); }
    /// Makes the row showing `text` in the name column the list's current cell.
    bool pick(const QString &text)
    {
        const int nameColumn = model()->fieldIndex(QStringLiteral("name"));
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->index(row, nameColumn).data().toString() == text) {
                view->setCurrentIndex(model()->index(row, nameColumn));
                return true;
            }
        }
        return false;
    }

    TableAdministrationForm form;
    RecordSelectForm *list;
    RecordEditForm *editor;
    QTableView *view;
    QLineEdit *filter;
    QLineEdit *name;
    QLineEdit *code;
    QComboBox *tax;
    QLabel *error;
};

// Rows of the fixture's own small tables (AdminTables), not of the program's schema.
bool seed()
{
    return AdminTables::exec(QStringLiteral("INSERT INTO tax (id, name) VALUES (1, 'PDV 21'), (2, 'PDV 7')"))
        && AdminTables::exec(QStringLiteral("INSERT INTO item (id, name, code, tax_id) VALUES (1, 'Hljeb', 'H1', 1)"));
}
} // namespace

class TestRecordForms : public QObject
{
    Q_OBJECT

private slots:
    void insertFindEditRemove_data() { TestDatabase::addDriverRows(); }
    void insertFindEditRemove()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(seed());
        ItemWindow w;
        QVERIFY(w.name && w.code && w.tax && w.error);
        // The list shows the id and the searched column only.
        QStringList shown;
        for (int column = 0; column < w.model()->columnCount(); ++column) {
            if (!w.view->isColumnHidden(column))
                shown << w.model()->record().fieldName(column);
        }
        QCOMPARE(shown, (QStringList { "id", "name" }));

        // Insert: what the editors show becomes a new row; the foreign key is chosen by name.
        w.name->setText(QStringLiteral("Čaj"));
        w.code->setText(QStringLiteral("C1"));
        w.tax->setCurrentIndex(w.tax->findText(QStringLiteral("PDV 7")));
        QVERIFY(click(w.editor, "insert"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { "Čaj", "C1", 2 } }));
        QVERIFY(w.error->isHidden());

        // Find it with the filter, and open it in the editor.
        w.filter->setText(QStringLiteral("aj"));
        QCOMPARE(w.listedNames(), (QVariantList { "Čaj" }));
        QVERIFY(w.pick(QStringLiteral("Čaj")));
        QCOMPARE(w.name->text(), QStringLiteral("Čaj"));
        QCOMPARE(w.tax->currentText(), QStringLiteral("PDV 7"));

        // Edit it, and again: the editors stay on the saved row.
        w.name->setText(QStringLiteral("Čaj zeleni"));
        w.tax->setCurrentIndex(w.tax->findText(QStringLiteral("PDV 21")));
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { "Čaj zeleni", "C1", 1 } }));
        QCOMPARE(w.name->text(), QStringLiteral("Čaj zeleni"));
        w.code->setText(QStringLiteral("C2"));
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { "Čaj zeleni", "C2", 1 } }));

        // "Osvježi" drops what was typed.
        w.code->setText(QStringLiteral("nesačuvano"));
        QVERIFY(click(w.editor, "refresh"));
        QCOMPARE(w.code->text(), QStringLiteral("C2"));

        // Remove: asked first; "Cancel" keeps the row, "Delete" removes it.
        {
            MessageBoxAnswer cancel(QStringLiteral("Cancel"));
            QVERIFY(click(w.editor, "remove"));
            QCOMPARE(cancel.titles, QStringList { "Delete record?" });
            QCOMPARE(cancel.texts, QStringList { "Are you sure that you want to delete current record" });
        }
        QCOMPARE(items().size(), 2);
        {
            MessageBoxAnswer remove(QStringLiteral("Delete"));
            LogCapture log;
            QVERIFY(click(w.editor, "remove"));
            QVERIFY(log.contains(QtDebugMsg, QStringLiteral("recordEditForm: Deleted record from item")));
        }
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 } }));
        QCOMPARE(w.listedNames(), QVariantList());
    }

    // A window opened on a row stays open while the till works: an editor the manager left
    // empty over what was empty then does not write its NULL over what the row got since
    // (an item's fiscal number, given by a sale meanwhile).
    void saveKeepsWhatTheRowGotSince_data() { TestDatabase::addDriverRows(); }
    void saveKeepsWhatTheRowGotSince()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(seed());
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item (id, name, code, tax_id) VALUES (2, 'Sok', NULL, 1)")));
        ItemWindow w;
        QVERIFY(w.pick(QStringLiteral("Sok")));
        QVERIFY(w.code->text().isEmpty());
        QVERIFY(AdminTables::exec(QStringLiteral("UPDATE item SET code = 'S1' WHERE id = 2")));
        w.name->setText(QStringLiteral("Sok od jabuke"));
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { "Sok od jabuke", "S1", 1 } }));
        // Emptied by the manager, it is NULL.
        QVERIFY(w.pick(QStringLiteral("Sok od jabuke")));
        w.code->clear();
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { "Sok od jabuke", QVariant(), 1 } }));
    }

    void insertWithEmptyEditorsWritesNulls()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        QVERIFY(seed());
        ItemWindow w;
        // A combo box given its names shows the first; nothing chosen is NULL.
        for (QComboBox *combo : w.editor->findChildren<QComboBox *>())
            combo->setCurrentIndex(-1);
        QVERIFY(click(w.editor, "insert"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 }, { QVariant(), QVariant(), QVariant() } }));
        // The filter is cleared by the insert, so the row without a name is listed too.
        QCOMPARE(w.listedNames(), (QVariantList { "Hljeb", QVariant() }));
    }

    void failedWritesShowTheErrorAndKeepTheTyping_data() { TestDatabase::addDriverRows(); }
    void failedWritesShowTheErrorAndKeepTheTyping()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(seed());
        ItemWindow w;
        QVERIFY(w.pick(QStringLiteral("Hljeb")));
        LogCapture log;

        // The table refuses the name "odbijeno".
        w.name->setText(QStringLiteral("odbijeno"));
        w.code->setText(QStringLiteral("X"));
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 } }));
        QCOMPARE(w.name->text(), QStringLiteral("odbijeno"));
        QCOMPARE(w.code->text(), QStringLiteral("X"));
        QVERIFY(!w.error->isHidden());
        QCOMPARE(w.error->text(), QStringLiteral("item: vrijednost nije dozvoljena"));
        // The log keeps the database's own words.
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("failed")));

        QVERIFY(click(w.editor, "insert"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb", "H1", 1 } }));
        QCOMPARE(w.name->text(), QStringLiteral("odbijeno"));
        QVERIFY(!w.error->isHidden());

        // Put right, the same typing saves into the row it was meant for.
        w.name->setText(QStringLiteral("Hljeb bijeli"));
        QVERIFY(click(w.editor, "save"));
        QCOMPARE(items(), (QList<QVariantList> { { "Hljeb bijeli", "X", 1 } }));
        QVERIFY(w.error->isHidden());
    }

    // The manager adds an item to the shipped catalogue with a name, a code and a price
    // only: the columns left empty take their defaults (the type and the status the sales
    // screen searches by), and a row the database refuses names the field and why.
    void insertLeavesEmptyColumnsToTheirDefaults_data() { TestDatabase::addDriverRows(); }
    void insertLeavesEmptyColumnsToTheirDefaults()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        AdminTables::forgetModels();
        LogCapture log;
        log.setQuiet(true);
        {
            ItemWindow w;
            for (QComboBox *combo : w.editor->findChildren<QComboBox *>())
                combo->setCurrentIndex(-1);
            w.name->setText(QStringLiteral("Kafa"));
            w.code->setText(QStringLiteral("K1"));
            w.editor->findChild<QLineEdit *>(QStringLiteral("price"))->setText(QStringLiteral("1.20"));
            QVERIFY(click(w.editor, "insert"));
            QCOMPARE(w.error->text(), QString());
            QVERIFY(w.error->isHidden());
            const QList<QVariantList> stored = AdminTables::rows(
                QStringLiteral("SELECT name, type_id, status_id, tax_id, price FROM item WHERE code = 'K1'"));
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored.first().mid(0, 4), (QVariantList { "Kafa", 1, 1, QVariant() }));
            QCOMPARE(stored.first().value(4).toDouble(), 1.2);

            // "Sačuvaj" on the stored row: an emptied editor is NULL, as before.
            QVERIFY(w.pick(QStringLiteral("Kafa")));
            w.code->clear();
            QVERIFY(click(w.editor, "save"));
            QCOMPARE(AdminTables::rows(QStringLiteral("SELECT code FROM item WHERE name = 'Kafa'")),
                     (QList<QVariantList> { { QVariant() } }));
        }

        TableAdministrationForm barcodes;
        barcodes.setTableName(QStringLiteral("item_barcode"));
        auto *editor = barcodes.findChild<RecordEditForm *>(QStringLiteral("recordEditForm"));
        auto *error = editor->findChild<QLabel *>(QStringLiteral("error"));
        // The item is chosen (the list shows "Kafa"), the barcode is not typed.
        QCOMPARE(editor->findChild<QComboBox *>(QStringLiteral("item_id"))->currentText(), QStringLiteral("Kafa"));
        QVERIFY(click(editor, "insert"));
        const QSqlRelationalTableModel *model = barcodes.model();
        const QString label = model->headerData(model->fieldIndex(QStringLiteral("barcode")), Qt::Horizontal).toString();
        QCOMPARE(error->text(), label + QStringLiteral(": polje je obavezno"));
        QVERIFY(!error->isHidden());
        QCOMPARE(AdminTables::rows(QStringLiteral("SELECT COUNT(*) FROM item_barcode")), (QList<QVariantList> { { 0 } }));
        AdminTables::forgetModels();
    }

    // The item's older single barcode is not what the till scans: its editor says so and
    // names the window where scanned barcodes are added; other columns carry no such note.
    void theOlderBarcodePointsToTheBarcodeWindow()
    {
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        AdminTables::forgetModels();
        LogCapture log;
        log.setQuiet(true);
        {
            ItemWindow w;
            QVERIFY(w.editor->findChild<QLineEdit *>(QStringLiteral("bar_code")));
            auto *note = w.editor->findChild<QLabel *>(QStringLiteral("bar_codeNote"));
            QVERIFY(note);
            QVERIFY2(note->text().startsWith(QString::fromUtf8("Stari barkod: ne skenira se.")),
                     qPrintable(note->text()));
            QVERIFY2(note->text().contains(QStringLiteral("\"Dodavanje/Izmjena barkoda\"")), qPrintable(note->text()));
            QCOMPARE(w.editor->findChildren<QLabel *>(QRegularExpression(QStringLiteral("Note$"))).size(), 1);
        }
        TableAdministrationForm barcodes;
        barcodes.setTableName(QStringLiteral("item_barcode"));
        QVERIFY(barcodes.findChildren<QLabel *>(QRegularExpression(QStringLiteral("Note$"))).isEmpty());
        AdminTables::forgetModels();
    }

    void filterTextIsAValue_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantList>("listed");
        const QList<QPair<const char *, TestDatabase::Driver>> drivers
            = { { "sqlite", TestDatabase::SQLite }, { "mariadb", TestDatabase::MariaDB } };
        for (const auto &d : drivers) {
            const auto row = [&](const char *name) { return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(d.first, name))); };
            *row("quote") << d.second << "'" << QVariantList { "O'Brien" };
            *row("percent shows every named row") << d.second << "%" << QVariantList { "O'Brien", "100% sok", "Mlijeko" };
            *row("percent as part of a pattern") << d.second << "0%" << QVariantList { "100% sok" };
            *row("statement in quotes") << d.second << "x' OR '1'='1" << QVariantList();
            *row("escaped quote") << d.second << "\\' OR 1=1 -- " << QVariantList();
            *row("cleared again") << d.second << "" << QVariantList { "O'Brien", "100% sok", "Mlijeko" };
        }
    }
    void filterTextIsAValue()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, text);
        QFETCH(QVariantList, listed);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item (name) VALUES ('O''Brien'), ('100% sok'), "
                                                 "('Mlijeko'), (NULL)")));
        ItemWindow w;
        QCOMPARE(w.model()->rowCount(), 4);
        // A search first, so that clearing it again is a change of the filter.
        w.filter->setText(QStringLiteral("Mlij"));
        w.filter->setText(text);
        QCOMPARE(w.list->filter(), text);
        QCOMPARE(w.listedNames(), listed);
        QCOMPARE(AdminTables::rows(QStringLiteral("SELECT COUNT(*) FROM item")), (QList<QVariantList> { { 4 } }));
    }

    void clickingTheSameCellAfterAReselectShowsTheRowAgain()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        QVERIFY(seed());
        ItemWindow w;
        QVERIFY(w.pick(QStringLiteral("Hljeb")));
        const QModelIndex cell = w.view->currentIndex();
        w.filter->setText(QStringLiteral("Hlj")); // selects the model again
        w.name->setText(QStringLiteral("nesačuvano"));
        w.view->setCurrentIndex(cell);
        QCOMPARE(w.name->text(), QStringLiteral("Hljeb"));
    }

    // A date-time column shows the local time in the system's format, whichever way it was
    // stored (UTC or offset text on SQLite); saved untouched it keeps the stored text, and
    // a time typed in that format is written as the program writes a moment.
    void datesAsLocalTime_data() { TestDatabase::addDriverRows(); }
    void datesAsLocalTime()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        const bool sqlite = driver == TestDatabase::SQLite;
        // A table of the test's own with a date-time column beside the fixture's.
        QVERIFY(AdminTables::exec(sqlite ? QStringLiteral("CREATE TABLE visit (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                          "name TEXT, at DATETIME)")
                                         : QStringLiteral("CREATE TABLE visit (id INT NOT NULL AUTO_INCREMENT PRIMARY "
                                                          "KEY, name VARCHAR(45), at DATETIME) ENGINE=InnoDB")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO visit (id, name, at) VALUES (1, 'utc', '%1'), (2, 'offset', '%2')")
                                      .arg(sqlite ? "2026-12-19T13:12:29Z" : "2026-12-19 14:12:29",
                                           sqlite ? "2026-12-19T14:14:46+01:00" : "2026-12-19 14:14:46")));
        LogCapture log;
        log.setQuiet(true);
        TableAdministrationForm form;
        form.setTableName(QStringLiteral("visit"));
        auto *editor = form.findChild<RecordEditForm *>(QStringLiteral("recordEditForm"));
        auto *view = form.findChild<RecordSelectForm *>(QStringLiteral("recordSelectForm"))
                         ->findChild<QTableView *>(QStringLiteral("table"));
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("name"));
        auto *at = editor->findChild<QLineEdit *>(QStringLiteral("at"));
        QVERIFY(name && at);
        const int column = form.model()->fieldIndex(QStringLiteral("at"));
        const auto stored = [](int id) {
            return AdminTables::rows(QStringLiteral("SELECT at FROM visit WHERE id = %1").arg(id)).value(0).value(0);
        };

        view->setCurrentIndex(form.model()->index(0, column));
        QCOMPARE(at->text(), QStringLiteral("2026-12-19 14:12:29"));
        name->setText(QStringLiteral("utc, renamed"));
        QVERIFY(click(editor, "save"));
        QCOMPARE(AdminTables::rows(QStringLiteral("SELECT name FROM visit WHERE id = 1")).value(0).value(0).toString(),
                 QStringLiteral("utc, renamed"));
        if (sqlite)
            QCOMPARE(stored(1).toString(), QStringLiteral("2026-12-19T13:12:29Z"));
        else
            QCOMPARE(stored(1).toDateTime(), QDateTime(QDate(2026, 12, 19), QTime(14, 12, 29)));

        view->setCurrentIndex(form.model()->index(1, column));
        QCOMPARE(at->text(), QStringLiteral("2026-12-19 14:14:46"));
        at->setText(QStringLiteral("2026-12-20 09:00:00"));
        QVERIFY(click(editor, "save"));
        if (sqlite)
            QCOMPARE(stored(2).toString(), QStringLiteral("2026-12-20T09:00:00+01:00"));
        else
            QCOMPARE(stored(2).toDateTime(), QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
        QCOMPARE(at->text(), QStringLiteral("2026-12-20 09:00:00"));
    }
};

QTEST_MAIN(TestRecordForms)
#include "tst_recordforms.moc"
