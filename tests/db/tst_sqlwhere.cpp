// Condition trees: their SQL text per driver, the order of bound values, and what they
// select on a real table of each driver.
#include "db/sqlquery.h"
#include "db/sqlwhere.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QSqlDatabase>
#include <QThread>

namespace {
// Checks SqlWhere condition trees in two ways: as text and bound values, and by running them on a
// real table. The text tests use two connections that are never opened and compare sql() with the
// expected wording for each driver, while boundValues shows what bindValues would send. The row
// tests open a database per driver, fill it with names chosen to expose wrong escaping, and
// compare the selected names. Text and values are produced by separate calls, so their order must
// agree or a value would land on the wrong placeholder. A last test covers the logging of SqlQuery
// on an invalid connection.
SqlWhere eq(const QString &field, const QVariant &value) { return SqlWhere(field, SqlWhere::Equal, value); }

// The query is neither prepared nor run; it only collects positional values. boundValues() returns
// a map, and for the few values used here its key order is the order of binding.
QVariantList boundValues(const SqlWhere &where, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    where.bindValues(query);
    return query.boundValues().values();
}
} // namespace

class TestSqlWhere : public QObject
{
    Q_OBJECT

    QSqlDatabase sqlite;
    QSqlDatabase mysql;

private slots:
    void initTestCase()
    {
        // Connections that are never opened: the text depends only on the driver name.
        sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("text-sqlite"));
        mysql = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("text-mysql"));
    }

    // Each row holds a condition, its text for SQLite and for MySQL, and the values to bind, one
    // for each question mark in the text.
    void leafText_data()
    {
        QTest::addColumn<SqlWhere>("where");
        QTest::addColumn<QString>("sqliteText");
        QTest::addColumn<QString>("mysqlText");
        QTest::addColumn<QVariantList>("bound");

        QTest::newRow("equal") << eq("id", 5) << "id = ?" << "id = ?" << QVariantList{5};
        QTest::newRow("not equal") << SqlWhere("id", SqlWhere::NotEqual, 5) << "id != ?" << "id != ?" << QVariantList{5};
        QTest::newRow("greater") << SqlWhere("id", SqlWhere::Greater, 1) << "id > ?" << "id > ?" << QVariantList{1};
        QTest::newRow("less or equal") << SqlWhere("id", SqlWhere::LessOrEqual, 1) << "id <= ?" << "id <= ?"
                                       << QVariantList{1};
        // The wildcards in the searched text are escaped before the closing % is added, so 50%_off
        // is bound as 50\%\_off%. SQLite has no escape character for LIKE unless ESCAPE names one,
        // while MySQL takes the backslash by default, hence the two texts.
        QTest::newRow("starts with") << SqlWhere("name", SqlWhere::StartsWith, "50%_off")
                                     << "name LIKE ? ESCAPE '\\'" << "name LIKE ?" << QVariantList{"50\\%\\_off%"};
        QTest::newRow("ends with") << SqlWhere("name", SqlWhere::EndsWith, "x") << "name LIKE ? ESCAPE '\\'"
                                   << "name LIKE ?" << QVariantList{"%x"};
        // The searched text is the three characters a\b. Its backslash must be doubled, or it
        // would be read as escaping the b.
        QTest::newRow("contains, backslash doubled") << SqlWhere("name", SqlWhere::Contains, "a\\b")
                                                     << "name LIKE ? ESCAPE '\\'" << "name LIKE ?"
                                                     << QVariantList{"%a\\\\b%"};
        // Negating a leaf changes its operator to NOT LIKE; the bound value stays as it was.
        QTest::newRow("negated contains") << !SqlWhere("name", SqlWhere::Contains, "x")
                                          << "name NOT LIKE ? ESCAPE '\\'" << "name NOT LIKE ?"
                                          << QVariantList{"%x%"};
        // Each list element gets its own placeholder, so three ids give three question marks and
        // three bound values.
        QTest::newRow("in") << SqlWhere("id", SqlWhere::In, QVariantList{1, 2, 3}) << "id IN (?, ?, ?)"
                            << "id IN (?, ?, ?)" << QVariantList{1, 2, 3};
        QTest::newRow("negated in") << !SqlWhere("id", SqlWhere::In, QVariantList{4}) << "id NOT IN (?)"
                                    << "id NOT IN (?)" << QVariantList{4};
        // Here the value picks between IS NULL and IS NOT NULL and is not bound, so the list of
        // bound values is empty.
        QTest::newRow("is null") << SqlWhere("end", SqlWhere::IsNull, true) << "end IS NULL" << "end IS NULL"
                                 << QVariantList{};
        QTest::newRow("is not null") << SqlWhere("end", SqlWhere::IsNull, false) << "end IS NOT NULL"
                                     << "end IS NOT NULL" << QVariantList{};
        QTest::newRow("negated is not null") << !SqlWhere("end", SqlWhere::IsNull, false) << "end IS NULL"
                                             << "end IS NULL" << QVariantList{};
        QTest::newRow("empty") << SqlWhere() << "" << "" << QVariantList{};
        // An operation number the class does not know gives no text and binds nothing, so
        // placeholders and values still match.
        QTest::newRow("unknown operation") << SqlWhere("id", SqlWhere::Operation(12), 1) << "" << ""
                                           << QVariantList{};
        QTest::newRow("and of leaves") << (SqlWhere("name", SqlWhere::StartsWith, "Ab") && SqlWhere("id", SqlWhere::Greater, 7))
                                       << "name LIKE ? ESCAPE '\\' AND id > ?" << "name LIKE ? AND id > ?"
                                       << QVariantList{"Ab%", 7};
        // A node inside another node is bracketed and the outermost is not. Values are bound from
        // left to right through the tree, 1 to 4.
        QTest::newRow("or of ands") << ((eq("a", 1) && eq("b", 2)) || (eq("c", 3) && eq("d", 4)))
                                    << "(a = ? AND b = ?) OR (c = ? AND d = ?)"
                                    << "(a = ? AND b = ?) OR (c = ? AND d = ?)" << QVariantList{1, 2, 3, 4};
        // The inner brackets stay even where both operators are the same and the brackets change
        // nothing.
        QTest::newRow("not flattened") << ((eq("a", 1) && eq("b", 2)) && eq("c", 3)) << "(a = ? AND b = ?) AND c = ?"
                                       << "(a = ? AND b = ?) AND c = ?" << QVariantList{1, 2, 3};
        // A negated node is wrapped in NOT (...) with its children unchanged; the negation is not
        // pushed down to the leaves.
        QTest::newRow("negated node") << !(eq("a", 1) || eq("b", 2)) << "NOT (a = ? OR b = ?)"
                                      << "NOT (a = ? OR b = ?)" << QVariantList{1, 2};
    }

    // The text is compared for both drivers, the bound values only through the SQLite connection.
    void leafText()
    {
        QFETCH(SqlWhere, where);
        QFETCH(QString, sqliteText);
        QFETCH(QString, mysqlText);
        QFETCH(QVariantList, bound);

        QCOMPARE(where.sql(sqlite), sqliteText);
        QCOMPARE(where.sql(mysql), mysqlText);
        QCOMPARE(boundValues(where, sqlite), bound);
    }

    void operatorsKeepTheEmptyAndNoneConditions()
    {
        const SqlWhere all;
        // The empty condition stands for all rows and its negation for none. They behave like true
        // and false: all && x and none || x give x, all || x stays all, and none && x stays none.
        const SqlWhere none = !all;
        const SqlWhere x = eq("id", 1);

        QVERIFY(all.isAll());
        QVERIFY(none.isNone());
        QVERIFY((!none).isAll());
        QCOMPARE((all && x).sql(sqlite), x.sql(sqlite));
        QCOMPARE((x && all).sql(sqlite), x.sql(sqlite));
        QVERIFY((all || x).isAll());
        QVERIFY((none && x).isNone());
        QCOMPARE((none || x).sql(sqlite), x.sql(sqlite));
        // The none condition needs text of its own: empty text means no WHERE clause, which would
        // select every row.
        QVERIFY(!none.sql(sqlite).isEmpty());
    }

    void doubleNegationGivesTheComparisonBack_data()
    {
        QTest::addColumn<int>("operation");
        // The loop relies on the comparison operations being numbered without gaps from Equal to
        // LessOrEqual.
        for (int op = SqlWhere::Equal; op <= SqlWhere::LessOrEqual; ++op)
            QTest::newRow(qPrintable(QString::number(op))) << op;
    }

    void doubleNegationGivesTheComparisonBack()
    {
        QFETCH(int, operation);
        const SqlWhere x("id", SqlWhere::Operation(operation), 3);
        // Negating a comparison must swap in another operation and leave the negated flag off, so
        // that a second negation can swap the first one back.
        QVERIFY((!x).operation != operation);
        QVERIFY(!(!x).negated);
        QCOMPARE((!(!x)).operation, operation);
    }

    // Each condition must select exactly the rows its meaning says, on both drivers: the
    // like escapes and the none condition are where the drivers differ.
    void selectsTheRightRows_data()
    {
        TestDatabase::addDriverRows();
    }

    void selectsTheRightRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        QSqlDatabase db = database.open();
        SqlQuery create(QStringLiteral("CREATE TABLE item (id INTEGER PRIMARY KEY, name VARCHAR(40), note VARCHAR(40))"), db);
        QVERIFY2(create.isActive(), qPrintable(create.lastError().text()));
        // The names come in pairs that differ where a wildcard could match by mistake: an
        // unescaped 50% would also find "50 x off", and an unescaped underscore would match any
        // character.
        const QStringList names{"50% off", "50 x off", "a_b", "axb", "C:\\temp", "C:xtemp", "plain"};
        for (int i = 0; i < names.size(); ++i) {
            SqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO item (id, name, note) VALUES (?, ?, ?)"));
            insert.addBindValue(i + 1);
            insert.addBindValue(names.at(i));
            // An odd i gives an even id, so ids 2, 4 and 6 have a note while 1, 3, 5 and 7 hold
            // null.
            insert.addBindValue(i % 2 ? QVariant(QStringLiteral("n")) : QVariant(QVariant::String));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }

        auto select = [&](const SqlWhere &where) {
            QString text = QStringLiteral("SELECT name FROM item");
            // WHERE is added only when the condition has text, since the empty condition would
            // otherwise leave a dangling keyword.
            if (!where.sql(db).isEmpty())
                text += QStringLiteral(" WHERE ") + where.sql(db);
            SqlQuery query(db);
            query.prepare(text + QStringLiteral(" ORDER BY id"));
            where.bindValues(query);
            // A failed query returns the driver's message as the only element, so the comparison
            // that fails also shows the reason.
            QStringList result;
            if (!query.exec())
                return QStringList{query.lastError().text()};
            while (query.next())
                result << query.value(0).toString();
            return result;
        };

        QCOMPARE(select(SqlWhere("name", SqlWhere::StartsWith, "50%")), QStringList{"50% off"});
        QCOMPARE(select(SqlWhere("name", SqlWhere::Contains, "_")), QStringList{"a_b"});
        QCOMPARE(select(SqlWhere("name", SqlWhere::EndsWith, ":\\temp")), QStringList{"C:\\temp"});
        QCOMPARE(select(!SqlWhere("name", SqlWhere::Contains, "a")), (QStringList{"50% off", "50 x off", "C:\\temp", "C:xtemp"}));
        // Ids 2 and 7 are in the list, but 7 has a null note, so only the second name remains.
        QCOMPARE(select(SqlWhere("id", SqlWhere::In, QVariantList{2, 7}) && SqlWhere("note", SqlWhere::IsNull, false)),
                 QStringList{"50 x off"});
        QCOMPARE(select(!SqlWhere("id", SqlWhere::In, QVariantList{1, 2, 3, 4, 5})), (QStringList{"C:xtemp", "plain"}));
        // Excluding id 1 and every id above 2 leaves just id 2; had the NOT covered only the first
        // comparison, ids 3 to 7 would come back.
        QCOMPARE(select(!(eq("id", 1) || SqlWhere("id", SqlWhere::Greater, 2))), QStringList{"50 x off"});
        QCOMPARE(select(!SqlWhere()), QStringList{});
        QCOMPARE(select(SqlWhere()).size(), names.size());
    }

    void queryOnAnInvalidConnectionOffTheManagersThreadIsLogged()
    {
        LogCapture log;
        log.setQuiet(true);
        { SqlQuery here{QString(), QSqlDatabase()}; }
        // On the main thread, the query made just above on an invalid connection must not be
        // logged as critical.
        QVERIFY(!log.contains(QtCriticalMsg, "Invalid Database Connection"));

        QThread *worker = QThread::create([] {
            SqlQuery first{QString(), QSqlDatabase()};
            SqlQuery second{QSqlDatabase()};
            {
                // Qt allows a connection to be used only in the thread that created it, so the
                // worker adds its own. The inner braces destroy the query and the connection
                // object before removeDatabase(), which would otherwise warn that the connection
                // is still in use.
                QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("worker"));
                SqlQuery valid{QString(), own};
            }
            QSqlDatabase::removeDatabase(QStringLiteral("worker"));
        });
        worker->start();
        // The thread must have ended before it is deleted and before the log is counted; the wait
        // gives it at most ten seconds.
        QVERIFY(worker->wait(10000));
        delete worker;
        // The messages carry a running number. The blank after it is part of the searched text, so
        // 1 does not also match 10 or 12.
        QCOMPARE(log.count(QtCriticalMsg, "Invalid Database Connection 1 "), 1);
        QCOMPARE(log.count(QtCriticalMsg, "Invalid Database Connection 2 "), 1);
    }
};

QTEST_MAIN(TestSqlWhere)
#include "tst_sqlwhere.moc"
