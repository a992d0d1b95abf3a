// The SQL console: the typed statement runs on the main connection and the line below
// reports the affected rows or the database's error.
#include "admintables.h"
#include "gui/admin/sqlform.h"
#include "gui/toolsmenu.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
struct Console
{
    Console()
        : sql(form.findChild<QPlainTextEdit *>(QStringLiteral("sql")))
        , run(form.findChild<QPushButton *>(QStringLiteral("pushButton")))
        , response(form.findChild<QLabel *>(QStringLiteral("response")))
    {
    }
    QString runText(const QString &text)
    {
        sql->setPlainText(text);
        run->click();
        return response->text();
    }

    SQLForm form;
    QPlainTextEdit *sql;
    QPushButton *run;
    QLabel *response;
};
} // namespace

class TestSqlForm : public QObject
{
    Q_OBJECT

private slots:
    // The console's administrator has logged in; who may is the users' administration's test.
    void initTestCase() { ToolsMenu::setAdministrationLogin([] { return true; }); }
    void cleanupTestCase() { ToolsMenu::setAdministrationLogin(nullptr); }

    void statementsAndErrors_data() { TestDatabase::addDriverRows(); }
    void statementsAndErrors()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        // Rows of the fixture's own "tax" table (AdminTables), for the console to change.
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO tax (name) VALUES ('a'), ('b'), ('c')")));
        Console console;
        QCOMPARE(console.form.objectName(), QStringLiteral("SQLForm"));
        QCOMPARE(console.run->text(), QStringLiteral("Izvrši upit"));
        QCOMPARE(console.response->text(), QString());

        QCOMPARE(console.runText(QStringLiteral("UPDATE tax SET name = 'x'")), QStringLiteral("Upit izvršen za 3 zapisa"));
        QCOMPARE(AdminTables::rows(QStringLiteral("SELECT DISTINCT name FROM tax")), (QList<QVariantList> { { "x" } }));

        const QString error = console.runText(QStringLiteral("UPDAT tax SET name = 'y'"));
        QVERIFY2(error.startsWith(QLatin1String("Greska: ")) && error.size() > 10, qPrintable(error));
        QCOMPARE(console.sql->toPlainText(), QStringLiteral("UPDAT tax SET name = 'y'"));

        // The console stays usable, and each click runs the statement again.
        console.sql->setPlainText(QStringLiteral("INSERT INTO tax (name) VALUES ('z')"));
        console.run->click();
        console.run->click();
        QCOMPARE(console.response->text(), QStringLiteral("Upit izvršen za 1 zapisa"));
        QCOMPARE(AdminTables::rows(QStringLiteral("SELECT COUNT(*) FROM tax WHERE name = 'z'")),
                 (QList<QVariantList> { { 2 } }));
    }

    void emptyStatementIsRefused()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        Console console;
        QCOMPARE(console.runText(QString()).trimmed(), QStringLiteral("Greska:"));
    }
};

QTEST_MAIN(TestSqlForm)
#include "tst_sqlform.moc"
