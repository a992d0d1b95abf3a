// The shared relational model of a table: one per table, foreign keys shown by name on
// both drivers, and column headers labelled.
#include "admintables.h"
#include "logcapture.h"

#include <QSqlRelationalTableModel>
#include <QtTest>

class TestRelationalModels : public QObject
{
    Q_OBJECT

private slots:
    void foreignKeysShowTheirNames_data() { TestDatabase::addDriverRows(); }
    void foreignKeysShowTheirNames()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        // Rows of the fixture's own small tables (AdminTables), not of the program's schema.
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO tax (id, name) VALUES (1, 'PDV 21'), (2, 'PDV 7')")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO unit (id, code) VALUES (1, 'kg')")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO shelf (id, name) VALUES (1, 'Gore')")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item (id, name, tax_id, unit_id, shelf_id) VALUES "
                                                 "(1, 'Hljeb', 2, 1, 1), (2, 'Voda', NULL, NULL, NULL)")));

        QSqlRelationalTableModel *model = Baza::instance()->relationalTableModel(QStringLiteral("item"));
        const bool sqlite = driver == TestDatabase::SQLite;
        // Declared on MariaDB, found by its name on SQLite.
        QCOMPARE(model->relation(3).tableName(), QStringLiteral("tax"));
        QCOMPARE(model->relation(3).indexColumn(), QStringLiteral("id"));
        QCOMPARE(model->relation(3).displayColumn(), QStringLiteral("name"));
        // A referenced table without "name" would empty the whole model: no relation.
        QVERIFY(!model->relation(4).isValid());
        // Only a declared key counts on MariaDB; the name alone does on SQLite.
        QCOMPARE(model->relation(5).isValid(), sqlite);

        // The left join keeps the row without a tax.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(AdminTables::column(model, 3), (QVariantList { "PDV 7", QVariant() }));
        QCOMPARE(AdminTables::column(model, 4), (QVariantList { 1, QVariant() }));
        const QVariantList shelves = sqlite ? QVariantList { "Gore", QVariant() } : QVariantList { 1, QVariant() };
        QCOMPARE(AdminTables::column(model, 5), shelves);
    }

    void oneModelPerTableSelectedOnce()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        // The fixture's own "tax" table (AdminTables), whose rows are the case.
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO tax (name) VALUES ('PDV 21')")));
        QSqlRelationalTableModel *first = Baza::instance()->relationalTableModel(QStringLiteral("tax"));
        QCOMPARE(first->rowCount(), 1);
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO tax (name) VALUES ('PDV 7')")));
        QSqlRelationalTableModel *second = Baza::instance()->relationalTableModel(QStringLiteral("tax"));
        QCOMPARE(second, first);
        QCOMPARE(second->rowCount(), 1);
        QCOMPARE(Baza::relationalTableModelMap.value(QStringLiteral("tax")), first);
    }

    void headersAreLabelled()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        AdminTables::Montenegrin catalogue;
        QSqlRelationalTableModel *model = Baza::instance()->relationalTableModel(QStringLiteral("item"));
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList { "id", "Naziv", "code", "Porez ID", "unit_id", "shelf_id" }));
    }

    void missingTableGivesAnEmptyModel()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        LogCapture log;
        QSqlRelationalTableModel *model = Baza::instance()->relationalTableModel(QStringLiteral("nothing"));
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(Baza::relationalTableModelMap.contains(QStringLiteral("nothing")));
    }
};

QTEST_MAIN(TestRelationalModels)
#include "tst_relationalmodels.moc"
