#pragma once

#include "bazatestdatabase.h"
#include "db/baza.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QStringList>
#include <QTranslator>

/// A small catalogue of tables on a fresh test database that the database manager points
/// at while the fixture lives:
///   tax (id, name)                 - named rows that item points at
///   unit (id, code)                - has no "name" column
///   shelf (id, name)               - named, but item's key to it is not declared
///   item (id, name, code, tax_id, unit_id, shelf_id)
///                                  - the CHECK refuses the name "odbijeno"; tax_id and
///                                    unit_id are declared foreign keys (on MariaDB)
///   item_property (id, item_id, name, value), item_graph (id, layer, parent_id, child_id,
///   name, weight), shelf_graph     - companions
/// The tables are made over a connection of the test's own before the manager opens the
/// database, so a new SQLite file gets no program schema. The shared relational models,
/// which work on the manager's connection, are released again before it goes. Main
/// thread only.
class AdminTables
{
public:
    explicit AdminTables(TestDatabase &db)
        : m_ok(createTables(db))
        , m_on(db)
    {
        forgetModels();
        BazaTestDatabase::connection(); // opened, as start-up does
    }
    ~AdminTables() { forgetModels(); }

    bool isValid() const { return m_ok; }

    static void forgetModels()
    {
        qDeleteAll(Baza::relationalTableModelMap);
        Baza::relationalTableModelMap.clear();
    }

    static bool exec(const QString &sql) { return BazaTestDatabase::exec(sql); }
    /// The shown values of one column of a model, NULL as an invalid QVariant.
    static QVariantList column(const QAbstractItemModel *model, int column)
    {
        QVariantList values;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QVariant value = model->index(row, column).data();
            values << (value.isNull() ? QVariant() : value);
        }
        return values;
    }
    static QList<QVariantList> rows(const QString &sql) { return BazaTestDatabase::rows(sql); }

    /// Installs the shipped Montenegrin catalogue for the life of the returned object.
    struct Montenegrin
    {
        Montenegrin()
        {
            loaded = translator.load(QStringLiteral(":/translation/sr_ME.qm"));
            QCoreApplication::installTranslator(&translator);
        }
        ~Montenegrin() { QCoreApplication::removeTranslator(&translator); }
        QTranslator translator;
        bool loaded = false;
    };

private:
    static bool createTables(TestDatabase &db)
    {
        const bool sqlite = db.driver() == TestDatabase::SQLite;
        const QString key = sqlite ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                                   : QStringLiteral("id INT NOT NULL AUTO_INCREMENT PRIMARY KEY");
        const QString engine = sqlite ? QString() : QStringLiteral(" ENGINE=InnoDB");
        const QString graphColumns = QStringLiteral(
            "layer VARCHAR(20), parent_id INT NULL, child_id INT NULL, name VARCHAR(40), weight INT");
        const QStringList statements = {
            QStringLiteral("CREATE TABLE tax (%1, name VARCHAR(40))%2").arg(key, engine),
            QStringLiteral("CREATE TABLE unit (%1, code VARCHAR(10))%2").arg(key, engine),
            QStringLiteral("CREATE TABLE shelf (%1, name VARCHAR(40))%2").arg(key, engine),
            QStringLiteral("CREATE TABLE item (%1, name VARCHAR(60) CHECK (name <> 'odbijeno'), code VARCHAR(20), "
                           "tax_id INT NULL, unit_id INT NULL, shelf_id INT NULL, "
                           "FOREIGN KEY (tax_id) REFERENCES tax (id), FOREIGN KEY (unit_id) REFERENCES unit (id))%2")
                .arg(key, engine),
            QStringLiteral("CREATE TABLE item_property (%1, item_id INT NULL, name VARCHAR(40), value VARCHAR(40))%2")
                .arg(key, engine),
            QStringLiteral("CREATE TABLE item_graph (%1, %2)%3").arg(key, graphColumns, engine),
            QStringLiteral("CREATE TABLE shelf_graph (%1, %2)%3").arg(key, graphColumns, engine),
        };
        QSqlDatabase setup = db.open(QStringLiteral("admin_setup"));
        for (const QString &statement : statements) {
            QSqlQuery query(setup);
            if (!query.exec(statement)) {
                qWarning().noquote() << "test table not made:" << statement << query.lastError().text();
                return false;
            }
        }
        setup.close();
        return true;
    }

    bool m_ok;
    BazaTestDatabase m_on;
};

/// Declares `db`, a fresh database of `driver` (skipped or failed as KELVORA_TEST_DATABASE
/// does), and `tables`, the test tables on it with the database manager pointed there.
#define KELVORA_ADMIN_TABLES(driver)                                                                                  \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    AdminTables tables(db);                                                                                            \
    QVERIFY(tables.isValid())
