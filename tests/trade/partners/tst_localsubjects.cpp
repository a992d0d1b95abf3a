// A partner the till entered itself moved to the id the back office gave it: its tax
// number, every row that names it and the stock totals of its documents go along, in one
// transaction, on both drivers.
#include "app/registration.h"
#include "db/schemasteps.h"
#include "enginedatabase.h"
#include "logcapture.h"
#include "trade/partners/localsubjects.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int kLocal = 20;
constexpr int kServer = 40;

QVariant scalar(const QString &sql)
{
    QSqlQuery query(BazaTestDatabase::connection());
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

/// The stock totals, "subject/item" to "quantity/lines".
QMap<QString, QString> totals()
{
    QMap<QString, QString> rows;
    QSqlQuery query(BazaTestDatabase::connection());
    if (!query.exec("SELECT subject_id, item_id, quantity, line_count FROM store_stock_total"))
        return { { "error", query.lastError().text() } };
    while (query.next())
        rows.insert(QString("%1/%2").arg(query.value(0).toInt()).arg(query.value(1).toInt()),
                    QString("%1/%2").arg(query.value(2).toDouble()).arg(query.value(3).toInt()));
    return rows;
}

/// `before` as a move of `from` onto `to` leaves it: the totals of both added up.
QMap<QString, QString> moved(const QMap<QString, QString> &before, int from, int to)
{
    QMap<QString, QPair<double, int>> sums;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QStringList key = it.key().split('/');
        if (key.first().toInt() == from)
            key.first() = QString::number(to);
        const QStringList value = it.value().split('/');
        QPair<double, int> &sum = sums[key.join('/')];
        sum.first += value.first().toDouble();
        sum.second += value.last().toInt();
    }
    QMap<QString, QString> rows;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        rows.insert(it.key(), QString("%1/%2").arg(it.value().first).arg(it.value().second));
    return rows;
}

/// A row in every column the modules name as holding a subject's id, each naming `id`;
/// `document` and the ids after it are the rows' own (a test adds them for two subjects).
QStringList referencesTo(int id, int first)
{
    const QString at = EngineDatabase::written(EngineDatabase::now());
    const QString n = QString::number(id);
    const auto row = [first](int offset) { return QString::number(first + offset); };
    return {
        // A closed sale from the store to the partner, with every party column naming it...
        QString("INSERT INTO document (id, type_id, user_id, issue_date, status, company_id, customer_id, supplier_id, "
                "guarantor_id, location_id, driver_id, vehicle_id, trailer_id) VALUES (%1, 1, 1, %2, 'ok', %3, %3, 2, "
                "%3, %3, %3, %3, %3)")
            .arg(row(0), at, n),
        QString("INSERT INTO document_item (id, document_id, item_id, quantity, price) VALUES (%1, %1, 1, 2, 3.5), "
                "(%2, %1, 2, 1, 3)")
            .arg(row(0), row(1)),
        // ...and a return from the partner to the store.
        QString(
            "INSERT INTO document (id, type_id, user_id, issue_date, status, customer_id, supplier_id) VALUES (%1, 1, "
            "1, %2, 'ok', 2, %3)")
            .arg(row(2), at, n),
        QString("INSERT INTO document_item (id, document_id, item_id, quantity, price) VALUES (%1, %1, 1, 5, 3.5)")
            .arg(row(2)),
        QString(
            "INSERT INTO payment (id, document_id, payment_type_id, type, price, guarantor_id) VALUES (%1, %1, 1, 1, "
            "10, %2)")
            .arg(row(0), n),
        QString("INSERT INTO card (id, code, type, subject_id, vendor_id) VALUES (%1, 'K%1', 'barcode', %2, %2)")
            .arg(row(0), n),
        QString("INSERT INTO address (id, subject_id, country_id, city_id, address, name) VALUES (%1, %2, 1, 1, "
                "'Njegoseva 1', 'Dostava')")
            .arg(row(0), n),
        QString("INSERT INTO bank (subject_id) VALUES (%1)").arg(n),
        QString("INSERT INTO payment_terminal (id, subject_id, name) VALUES (%1, %2, 'Terminal %1')").arg(row(0), n),
        QString("INSERT INTO item_stock (id, subject_id, location_id, item_id, quantity) VALUES (%1, %2, %2, 1, 4)")
            .arg(row(0), n),
        QString(
            "INSERT INTO item_log (id, at, item_id, source_id, destination_id, count) VALUES (%1, %2, 1, %3, %3, 1)")
            .arg(row(0), at, n),
        QString("INSERT INTO subject_graph (id, layer, parent_id, child_id) VALUES (%1, 'kupci', %2, %2)")
            .arg(row(0), n),
        QString("INSERT INTO subject_property (id, subject_id, name, value) VALUES (%1, %2, 'popust', '5')")
            .arg(row(0), n),
        QString("INSERT INTO fiscal_closure (id, company_id, supplier_id) VALUES (%1, %2, %2)").arg(row(0), n),
        QString(
            "INSERT INTO access (id, access_time, subject_id, checkpoint_id, enter_area_id, leave_area_id, user_id) "
            "VALUES (%1, %2, %3, %3, %3, %3, %3)")
            .arg(row(0), at, n),
    };
}

/// How many rows name `id`, column by column of the modules' list.
QMap<QString, int> namings(int id)
{
    QMap<QString, int> counts;
    for (const SchemaSteps::SubjectColumn &reference : SchemaSteps::subjectColumns())
        counts.insert(
            reference.table + '.' + reference.column,
            scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(reference.table, reference.column).arg(id))
                .toInt());
    return counts;
}
} // namespace

class TestLocalSubjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Registration::addSchemaSteps();
    }

    // The partner carries a tax number, which is unique among subjects: the row under the
    // server's id takes it from the row under the till's. Every listed column names the
    // partner before (so a column added to the list gets a row here), none names the old id
    // after, and the stock totals are the documents' as before, under the new id. A server's
    // older copy of the partner under that id takes the till's values; of the two bank
    // accounts, one per subject, the one moved stays.
    void moveTakesEverythingAlong_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("sqlite") << TestDatabase::SQLite << false;
        QTest::newRow("mariadb") << TestDatabase::MariaDB << false;
        QTest::newRow("sqlite, older copy") << TestDatabase::SQLite << true;
        QTest::newRow("mariadb, older copy") << TestDatabase::MariaDB << true;
    }
    void moveTakesEverythingAlong()
    {
        QFETCH(bool, olderCopy);
        ENGINE_DATABASE();
        {
            LogCapture quiet;
            quiet.setQuiet(true);
            QVERIFY(SchemaSteps::runAll(BazaTestDatabase::connection()));
        }
        QVERIFY(EngineDatabase::execAll(
            QStringList { QString("INSERT INTO subject (id, name, code, local_only) VALUES (%1, 'Novi kupac', "
                                  "'02345678', 1)")
                              .arg(kLocal) }
            + referencesTo(kLocal, 100)));
        if (olderCopy)
            QVERIFY(EngineDatabase::execAll(
                QStringList {
                    QString("INSERT INTO subject (id, name, version) VALUES (%1, 'Stari naziv', 1)").arg(kServer) }
                + referencesTo(kServer, 200)));
        const QMap<QString, int> local = namings(kLocal);
        for (auto it = local.cbegin(); it != local.cend(); ++it)
            QVERIFY2(it.value() > 0, qPrintable(it.key()));
        const QMap<QString, int> server = namings(kServer);
        const QMap<QString, QString> stock = totals();
        QVERIFY(stock.contains(QString("%1/1").arg(kLocal)));

        const QJsonObject serverRow {
            { "id", kServer }, { "name", "Novi kupac d.o.o." }, { "code", "02345678" }, { "version", 2 }
        };
        QList<QPair<int, int>> moves;
        QString error;
        QVERIFY2(LocalSubjects::moveTo(kLocal, kServer, serverRow, &moves, &error), qPrintable(error));
        QCOMPARE(moves, (QList<QPair<int, int>> { { kLocal, kServer } }));
        QCOMPARE(scalar(QString("SELECT COUNT(*) FROM subject WHERE id = %1").arg(kLocal)).toInt(), 0);
        QCOMPARE(scalar(QString("SELECT name FROM subject WHERE id = %1").arg(kServer)).toString(),
                 QString("Novi kupac d.o.o."));
        QCOMPARE(scalar(QString("SELECT code FROM subject WHERE id = %1").arg(kServer)).toString(),
                 QString("02345678"));
        QVERIFY(scalar(QString("SELECT local_only FROM subject WHERE id = %1").arg(kServer)).isNull());
        const QMap<QString, int> left = namings(kLocal);
        const QMap<QString, int> taken = namings(kServer);
        for (const SchemaSteps::SubjectColumn &reference : SchemaSteps::subjectColumns()) {
            const QString name = reference.table + '.' + reference.column;
            const int expected = reference.onePerSubject ? 1 : local.value(name) + server.value(name);
            QVERIFY2(left.value(name) == 0 && taken.value(name) == expected,
                     qPrintable(QString("%1: %2 left, %3 moved of %4")
                                    .arg(name)
                                    .arg(left.value(name))
                                    .arg(taken.value(name))
                                    .arg(expected)));
        }
        QCOMPARE(totals(), moved(stock, kLocal, kServer));
    }

    // A move the database refuses changes nothing and is said once among the critical
    // lines with its reason, however many pushes try it again.
    void refusedMoveIsSaidOnce()
    {
        ENGINE_SQLITE();
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        QVERIFY(EngineDatabase::execAll(
            { QString("INSERT INTO subject (id, name, code, local_only) VALUES (%1, 'Novi kupac', '02345678', 1)")
                  .arg(kLocal),
              QString("INSERT INTO address (id, subject_id, country_id, city_id, address, name) VALUES (1, %1, 1, 1, "
                      "'Njegoseva 1', 'Dostava')")
                  .arg(kLocal),
              "CREATE TRIGGER keep_subject BEFORE DELETE ON subject BEGIN SELECT RAISE(ABORT, 'zadrzan'); END" }));
        LogCapture log;
        log.setQuiet(true);
        for (int push = 0; push < 2; ++push) {
            QString error;
            QVERIFY(!LocalSubjects::moveTo(kLocal, kServer, { { "id", kServer }, { "code", "02345678" } }, nullptr,
                                           &error));
            QVERIFY2(error.contains("zadrzan"), qPrintable(error));
        }
        QCOMPARE(
            log.count(QtCriticalMsg, QString("Subjekat %1 nije prebacen na id servera %2").arg(kLocal).arg(kServer)),
            1);
        QVERIFY(log.contains(QtCriticalMsg, "zadrzan"));
        QCOMPARE(scalar(QString("SELECT code FROM subject WHERE id = %1").arg(kLocal)).toString(), QString("02345678"));
        QCOMPARE(scalar(QString("SELECT COUNT(*) FROM subject WHERE id = %1").arg(kServer)).toInt(), 0);
        QCOMPARE(scalar("SELECT subject_id FROM address WHERE id = 1").toInt(), kLocal);
    }
};

QTEST_MAIN(TestLocalSubjects)
#include "tst_localsubjects.moc"
