// The SQL script runner: placeholders and their form, splitting at delimiters and quotes,
// the job and log of a run, and what a broken script or a failing statement reports.
#include "bazafixture.h"
#include "db/baza.h"
#include "db/placeholderform.h"
#include "db/sqlquery.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QLineEdit>
#include <QSqlError>
#include <QTemporaryFile>
#include <QThread>

namespace {
// Feeds SQL scripts to Baza and checks the rows, dialogs, jobs and log lines they leave behind.
// Placeholders written {{label~default}} are settled before the first statement: Baza::installer
// answers first, one form asks for the rest, and then the text is cut into pieces that run as
// steps of one Job. Each test opens its database, puts a BazaFixture on it, and only then fills
// the installer or sets baza.answer. The installer is static and shared: a run that fills
// placeholders empties it, while a refused run or one without placeholders leaves it as it was.
QStringList column(const QString &select)
{
    // Uses the calling thread's connection, the same one a script run from this thread used.
    SqlQuery query(select, Baza::instance()->threadConnection());
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}
} // namespace

// The fields carry what fillForm()'s callback saw out to the test, which can look at it only after
// dbExec() has returned and the form is closed.
class TestScriptRunner : public QObject
{
    Q_OBJECT

    // What the last form showed, noted while it was open.
    QStringList shownRows;
    // Keyed by the label as shown. Only shownRows is cleared for a new form, so look up here only
    // labels the current form has.
    QMap<QString, QLineEdit::EchoMode> echoModes;
    QMap<QString, QString> shownTexts;

    /// Answers the form: notes each row's label (as shown) and fills the given answers.
    std::function<int(QDialog *)> fillForm(const QMap<QString, QString> &answers, int result = QDialog::Accepted)
    {
        // The answers and the result are captured by value because the callback runs later, inside
        // dbExec(), when this function has long returned.
        return [this, answers, result](QDialog *dialog) {
            auto *form = qobject_cast<PlaceholderForm *>(dialog);
            // Any other dialog is refused, so an unexpected one cannot pass as an answered form.
            if (!form)
                return int(QDialog::Rejected);
            shownRows.clear();
            auto *layout = form->findChild<QFormLayout *>();
            for (int row = 0; row < layout->rowCount(); ++row) {
                // A row spanning both columns has no label item, hence the test before widget() is
                // called.
                auto *label = qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)
                                                         ? layout->itemAt(row, QFormLayout::LabelRole)->widget()
                                                         : nullptr);
                auto *edit = qobject_cast<QLineEdit *>(layout->itemAt(row, QFormLayout::FieldRole)->widget());
                // Rows whose field is not a line edit are not noted.
                if (!edit)
                    continue;
                shownRows << label->text();
                echoModes[label->text()] = edit->echoMode();
                shownTexts[label->text()] = edit->text();
            }
            // Filled only after the loop above, so shownTexts keeps the defaults and not these
            // answers. The key is the label as the script writes it, "*Pin", while the noted label
            // is "Pin".
            for (auto it = answers.begin(); it != answers.end(); ++it)
                form->edit(it.key())->setText(it.value());
            return result;
        };
    }

private slots:
    // Runs before all tests; if it fails, Qt Test skips them all.
    void initTestCase()
    {
        QVERIFY(BazaFixture::useSchema(QStringLiteral("good")));
    }

    // Covers the plain path: no placeholder means no form and an untouched installer, which is why
    // the value 7 must still be there afterwards.
    void scriptWithoutPlaceholdersRunsEveryStatementWithoutAForm()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("ID Kase"), 7);
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('a');\n"
                                                        "INSERT INTO t VALUES ('b');")));

        QCOMPARE(column(QStringLiteral("SELECT v FROM t ORDER BY v")), (QStringList{"a", "b"}));
        QVERIFY(baza.dialogs.isEmpty());
        QCOMPARE(Baza::installer.value(QStringLiteral("ID Kase")).toInt(), 7);
        QVERIFY(log.contains(QtDebugMsg, "Execute init script:\r\n CREATE TABLE t (v TEXT);"));
        QVERIFY(log.contains(QtDebugMsg, "Executed SQL:  \"INSERT INTO t VALUES ('b')\""));
        Job *job = baza.lastJob();
        QVERIFY(job);
        QCOMPARE(job->name(), QStringLiteral("Izvršavanje upita"));
        QCOMPARE(job->total(), 4); // the piece after the last ";" counts too
        // The empty last piece is completed like the others and is no error.
        QCOMPARE(job->completed(), 4);
        QCOMPARE(job->errorCount(), 0);
    }

    // With every label answered no form opens. The default in {{ID Kase~1}} loses to the
    // installer's 7, and the address must arrive with its ? and & unchanged.
    void installerAnswersEveryLabel()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("ID Kase"), 7);
        Baza::installer.insert(QStringLiteral("Url za sinhronizaciju"), QStringLiteral("https://s.example/x?a=1&b=2"));

        QVERIFY(Baza::instance()->dbExec(QStringLiteral(
            "CREATE TABLE t (id INTEGER, url TEXT);INSERT INTO t VALUES ({{ID Kase~1}}, '{{Url za sinhronizaciju}}')")));

        QVERIFY(baza.dialogs.isEmpty());
        // The answers are used up by the run, so a later script cannot pick them up by accident.
        QVERIFY(Baza::installer.isEmpty());
        QCOMPARE(column(QStringLiteral("SELECT id || ' ' || url FROM t")), QStringList{"7 https://s.example/x?a=1&b=2"});
    }

    // Mixes both sources of answers: "ID Preduzeca" comes from the installer and so gets no row,
    // the other three labels are asked in one form.
    void formAsksWhatTheInstallerLeftOpen()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("ID Preduzeca"), 3);
        baza.answer = fillForm({{"Port", "ttyS1"}, {"*Pin", "4321"}, {"Lozinka sertifikata", "tajna'1"}});
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbExec(QStringLiteral(
            "CREATE TABLE t (k TEXT, v TEXT);\n"
            "INSERT INTO t VALUES ('port', '{{Port~ttyS0}}');\n"
            "INSERT INTO t VALUES ('firma', '{{ID Preduzeca~1}}');\n"
            "INSERT INTO t VALUES ('pin', '{{*Pin}}');\n"
            "INSERT INTO t VALUES ('cert', '{{Lozinka sertifikata~x~ignored}}');\n"
            "INSERT INTO t VALUES ('port2', '{{Port}}');\n"
            "INSERT INTO t VALUES ('disabled', '{-{Port~1}-}')")));

        QCOMPARE(baza.dialogs, QStringList{"Konfiguracija aplikacije"});
        // Rows follow the first occurrence of each label. Port stands in the script twice but is
        // asked once, and its one answer fills both places.
        QCOMPARE(shownRows, (QStringList{"Port", "Pin", "Lozinka sertifikata"}));
        QCOMPARE(echoModes.value("Port"), QLineEdit::Normal);
        // The star asks for a masked field and is not part of the shown label.
        QCOMPARE(echoModes.value("Pin"), QLineEdit::Password);
        // Masked as well, though its label carries no star.
        QCOMPARE(echoModes.value("Lozinka sertifikata"), QLineEdit::Password);
        QCOMPARE(shownTexts.value("Port"), QString()); // its last occurrence has no default
        QCOMPARE(shownTexts.value("Lozinka sertifikata"), QStringLiteral("x"));
        // The apostrophe in tajna'1 is stored once, so it was escaped for the literal. The form
        // {-{Port~1}-} is no placeholder and reaches the table as written.
        QCOMPARE(column(QStringLiteral("SELECT k || '=' || v FROM t ORDER BY rowid")),
                 (QStringList{"port=ttyS1", "firma=3", "pin=4321", "cert=tajna'1", "port2=ttyS1", "disabled={-{Port~1}-}"}));
        QVERIFY(Baza::installer.isEmpty());
        QVERIFY(log.contains(QtDebugMsg, "Sql variabla : \"Port\"  postavljena na  \"ttyS1\""));
        // Goes through all entries, since a secret could show up in the logged statement as well
        // as in the line about the variable.
        for (const LogCapture::Entry &entry : log.entries()) {
            QVERIFY2(!entry.text.contains("4321") && !entry.text.contains("tajna"), qPrintable(entry.text));
        }
    }

    // Each script names Interval so that the first and last occurrence, or the second and third
    // part, would give different defaults. "Interval~5" followed by a bare "Interval" must show an
    // empty field, not 5.
    void formRowDefaultsComeFromTheLastOccurrence_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expectedDefault");
        QTest::newRow("later without default") << "SELECT '{{Interval~5}}'; SELECT '{{Interval}}'" << "";
        QTest::newRow("later with default") << "SELECT '{{Interval}}'; SELECT '{{Interval~9}}'" << "9";
        QTest::newRow("third part ignored") << "SELECT '{{Interval~4~sekunde}}'" << "4";
    }

    void formRowDefaultsComeFromTheLastOccurrence()
    {
        QFETCH(QString, script);
        QFETCH(QString, expectedDefault);
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QString shown;
        // Reads the value before anything is typed, so it is the default. Accepting then lets
        // dbExec() go on, even with an empty answer inside quotes.
        baza.answer = [&](QDialog *dialog) {
            shown = qobject_cast<PlaceholderForm *>(dialog)->value(QStringLiteral("Interval"));
            return int(QDialog::Accepted);
        };

        QVERIFY(Baza::instance()->dbExec(script));
        QCOMPARE(shown, expectedDefault);
    }

    // Cancelling the form must leave no trace: no table, no job, and the installer's answers kept
    // for another try.
    void rejectedFormRunsNothing()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("Drugo"), 1);
        // Connects before the count is taken, so that jobs started by connecting, if there are
        // such, do not blur the comparison below.
        Baza::instance()->threadConnection();
        const int jobsBefore = baza.jobs.size();

        QVERIFY(!Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('{{Ime}}')")));

        QCOMPARE(baza.dialogs.size(), 1);
        // CREATE TABLE stands before the placeholder and needs no answer, yet it has not run: the
        // form comes ahead of the whole script.
        QVERIFY(!Baza::instance()->threadConnection().tables().contains(QStringLiteral("t")));
        QCOMPARE(Baza::installer.size(), 1);
        QCOMPARE(baza.jobs.size(), jobsBefore);
    }

    // Labels hold characters that mean something in a pattern. Read as one, "(sec)" would match
    // "sec" without the brackets and the label would not be found.
    void labelsAreMatchedAsPlainText()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("Interval provjere poruka (sec)"), 30);
        // Differs from the next label by one extra blank only. They are two keys, which is why the
        // last row reads 2/1.
        Baza::installer.insert(QStringLiteral("Ulaz  ID"), 2);
        Baza::installer.insert(QStringLiteral("Ulaz ID"), 1);

        QVERIFY(Baza::instance()->dbExec(QStringLiteral(
            "CREATE TABLE t (v TEXT);"
            "INSERT INTO t VALUES ('{{Interval provjere poruka (sec)~10}} Interval provjere poruka (sec)');"
            "INSERT INTO t VALUES ('{{Ulaz  ID}}/{{Ulaz ID}}')")));

        // The same words outside the braces are ordinary text and stay; only the {{...}} part
        // turned into 30.
        QCOMPARE(column(QStringLiteral("SELECT v FROM t ORDER BY rowid")),
                 (QStringList{"30 Interval provjere poruka (sec)", "2/1"}));
    }

    // Delimiters inside literals and comments must not cut a statement, and literals must
    // reach the database exactly as written.
    void splitsOnlyOutsideLiterals_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("stored");

        // These cases must hold on both servers; the two that depend on how a backslash is read
        // follow after the loop.
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            const char *d = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("%s: blanks around the delimiter", d) << driver << "INSERT INTO t VALUES ('a ; b')" << "a ; b";
            QTest::addRow("%s: empty piece inside", d) << driver << "INSERT INTO t VALUES ('x;;y')" << "x;;y";
            QTest::addRow("%s: double quote inside", d) << driver << "INSERT INTO t VALUES ('5\" ekran; novi')"
                                                         << "5\" ekran; novi";
            QTest::addRow("%s: doubled apostrophe", d) << driver << "INSERT INTO t VALUES ('D''Or; bar')" << "D'Or; bar";
            QTest::addRow("%s: apostrophe in a comment", d)
                << driver << "-- don't split here\nINSERT INTO t VALUES ('c')" << "c";
            QTest::addRow("%s: delimiter in a comment", d)
                << driver << "INSERT INTO t VALUES ('d') /* one; two */" << "d";
        }
        // The script text is 'it\'s; ok'. MariaDB takes \' as an apostrophe inside the literal, so
        // the delimiter after it does not cut.
        QTest::addRow("mariadb: escaped apostrophe") << TestDatabase::MariaDB << "INSERT INTO t VALUES ('it\\'s; ok')"
                                                     << "it's; ok";
        // SQLite gives the backslash no meaning, so 'C:\' ends at its second quote. Read the
        // MariaDB way, the literal would run on into the next statement.
        QTest::addRow("sqlite: backslash ends nothing") << TestDatabase::SQLite << "INSERT INTO t VALUES ('C:\\')"
                                                        << "C:\\";
    }

    // The second insert shows that the splitter found the right end: had a literal or comment
    // swallowed the delimiter, 'after' would not be stored as its own row.
    void splitsOnlyOutsideLiterals()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, insert);
        QFETCH(QString, stored);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v VARCHAR(40));\n") + insert
                                         + QStringLiteral(";\nINSERT INTO t VALUES ('after');")));

        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), (QStringList{stored, "after"}));
        QCOMPARE(baza.lastJob()->errorCount(), 0);
    }

    // An answer stays inside the literal it fills, whatever it holds.
    void answersCannotChangeTheStatement_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("answer");
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            const char *d = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("%s: apostrophe", d) << driver << "Kafe D'Or";
            QTest::addRow("%s: injection", d) << driver << "x'); DROP TABLE t; --";
            // Doubling the apostrophe alone is not enough on MariaDB: in a\'' the backslash takes
            // the first quote and the second closes the literal. The backslash has to be doubled
            // too.
            QTest::addRow("%s: backslash before quote", d) << driver << "a\\'; DELETE FROM t; --";
            // Holds a whole DELIMITER line, which must stay data and not switch the delimiter of
            // the script.
            QTest::addRow("%s: line break", d) << driver << "prvi\nDELIMITER $$\ndrugi";
        }
    }

    // Puts one answer into both kinds of quotes and both kinds of comments. In the "--" comment a
    // line break matters most, as the rest of the answer would otherwise continue as SQL.
    void answersCannotChangeTheStatement()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, answer);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("Naziv"), answer);
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbExec(QStringLiteral(
            "CREATE TABLE t (v VARCHAR(80));\n"
            "INSERT INTO t VALUES ('{{Naziv}}'); -- {{Naziv}}\n"
            "INSERT INTO t VALUES (\"{{Naziv}}\") /* {{Naziv}} */;")));

        // Two equal rows also show that the table was neither dropped nor emptied.
        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), (QStringList{answer, answer}));
    }

    // Without quotes around it there is nothing to escape into, so the answer is refused unless it
    // is a plain number or word.
    void answerOutsideQuotesMustBeANumberOrWord()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::installer.insert(QStringLiteral("ID Kase"), QStringLiteral("1); DROP TABLE schema_marker; --"));
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(!Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES ({{ID Kase}})")));

        // The refusal comes before the first statement, so not even the harmless CREATE TABLE has
        // run.
        QVERIFY(!Baza::instance()->threadConnection().tables().contains(QStringLiteral("t")));
        QVERIFY(log.contains(QtCriticalMsg, "nije broj ni rijec"));
        QCOMPARE(baza.lastJob()->errorCount(), 1);
        // A refused run keeps the answers, unlike one that succeeds.
        QVERIFY(Baza::installer.contains(QStringLiteral("ID Kase")));
    }

    void delimiterSectionsRunAsOneStatement_data()
    {
        TestDatabase::addDriverRows();
    }

    // With $$ as the delimiter the semicolons inside the trigger body no longer cut it, and
    // "DELIMITER ;" restores the usual splitting for the last insert.
    void delimiterSectionsRunAsOneStatement()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        // The bodies differ because MariaDB requires FOR EACH ROW and by default reads || as a
        // logical OR, so it needs CONCAT.
        const QString trigger = driver == TestDatabase::SQLite
            ? QStringLiteral("CREATE TRIGGER t_copy AFTER INSERT ON t BEGIN\n"
                             "  INSERT INTO copy VALUES (NEW.v);\n  INSERT INTO copy VALUES (NEW.v || '!');\nEND$$\n")
            : QStringLiteral("CREATE TRIGGER t_copy AFTER INSERT ON t FOR EACH ROW BEGIN\n"
                             "  INSERT INTO copy VALUES (NEW.v);\n  INSERT INTO copy VALUES (CONCAT(NEW.v, '!'));\nEND$$\n");

        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v VARCHAR(10));\n"
                                                        "CREATE TABLE copy (v VARCHAR(10));\n"
                                                        "DELIMITER $$\n")
                                         + trigger + QStringLiteral("DELIMITER ;\nINSERT INTO t VALUES ('x');\n")));

        // Both rows come from one insert into t: "x!" proves that the second statement of the body
        // belongs to the trigger too.
        QCOMPARE(column(QStringLiteral("SELECT v FROM copy ORDER BY v")), (QStringList{"x", "x!"}));
        QCOMPARE(baza.lastJob()->errorCount(), 0);
    }

    void failingStatementsAreCountedAndTheRunGoesOn_data()
    {
        TestDatabase::addDriverRows();
    }

    // Two statements fail, one for a missing table and one for two values in a one-column table.
    // The insert of 3 after them still runs, and the result is false all the same.
    void failingStatementsAreCountedAndTheRunGoesOn()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(!Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v INTEGER);\n"
                                                         "INSERT INTO missing VALUES (1);\n"
                                                         "-- a comment before a failing statement\n"
                                                         "INSERT INTO t VALUES (1, 2);\n"
                                                         "INSERT INTO t VALUES (3);\n"
                                                         "-- only a comment at the end")));

        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), QStringList{"3"});
        Job *job = baza.lastJob();
        // The closing comment forms a piece of its own but is not counted, so it stays at 2.
        QCOMPARE(job->errorCount(), 2);
        QVERIFY(!job->lastError().isEmpty());
        QCOMPARE(log.count(QtCriticalMsg, "Error executing query  \"INSERT INTO missing VALUES (1)\""), 1);
        // A comment belongs to the statement that follows it, so the logged text begins with the
        // comment.
        QCOMPARE(log.count(QtCriticalMsg, "Error executing query  \"-- a comment before"), 1);
    }

    void commentOnlyPiecesAreNotFailures_data()
    {
        TestDatabase::addDriverRows();
    }

    void commentOnlyPiecesAreNotFailures()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);

        // A server may reject a piece of nothing but a comment as an empty query.
        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v INTEGER);\n-- kraj;\n/* blok */;")));
        // The semicolon after "kraj" is inside the line comment and does not cut, so both comments
        // end up together in one piece without a statement.
        QCOMPARE(baza.lastJob()->errorCount(), 0);
        QVERIFY(!log.contains(QtCriticalMsg, "Error executing query "));
    }

    // The expected rows tell when each fault is noticed. An open quote is found while running, so
    // 'a' is already stored; placeholder and DELIMITER faults are found before anything runs.
    void brokenScriptsReportFailure_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("unterminated quote") << "INSERT INTO t VALUES ('a');\nINSERT INTO t VALUES ('b);\n"
                                            << "navodnik ili komentar nije zatvoren" << QStringList{"a"};
        QTest::newRow("placeholder without end") << "INSERT INTO t VALUES ('a');\nINSERT INTO t VALUES ('{{Ime~x');"
                                                 << "placeholder bez zatvarajucih }}" << QStringList{};
        QTest::newRow("delimiter without a name") << "INSERT INTO t VALUES ('{{Ime~a}}');\nDELIMITER\n\n"
                                                  << "DELIMITER bez oznake" << QStringList{};
        QTest::newRow("delimiter of several words") << "INSERT INTO t VALUES ('a');\nDELIMITER $$ ;\nSELECT 1$$"
                                                    << "DELIMITER nije jedna rijec: " << QStringList{};
    }

    void brokenScriptsReportFailure()
    {
        QFETCH(QString, script);
        QFETCH(QString, logged);
        QFETCH(QStringList, rows);
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        // Made in a run of its own, so that the rows can be read even when the broken script runs
        // nothing.
        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v TEXT)")));

        QVERIFY(!Baza::instance()->dbExec(script));

        QVERIFY(log.contains(QtCriticalMsg, logged));
        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), rows);
        QVERIFY(baza.lastJob()->errorCount() >= 1);
        // One script has a proper {{Ime~a}} and still opens no form: the DELIMITER fault is
        // reported before anyone is asked.
        QVERIFY(baza.dialogs.isEmpty());
    }

    // MariaDB only, as SQLite has no server to lose. The script cuts its own connection and must
    // not report success.
    void serverGoneMidScriptIsAFailure()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(!Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v INTEGER);\n"
                                                         "KILL CONNECTION_ID();\n"
                                                         "INSERT INTO t VALUES (1);")));
        // Whether KILL itself, the insert after it or both report the loss is left open, hence at
        // least one.
        QVERIFY(baza.lastJob()->errorCount() >= 1);
        QVERIFY(log.contains(QtCriticalMsg, "Error executing query "));
    }

    // Follows the same counting as elsewhere: the text after the last delimiter is a step, even
    // when it is empty.
    void emptyScriptIsOneEmptyStep()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QVERIFY(Baza::instance()->dbExec(QString()));
        QCOMPARE(baza.lastJob()->total(), 1);
        QCOMPARE(baza.lastJob()->completed(), 1);
    }

    void execFileReadsUpToTheFirstNul()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("CREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('č');");
        // Everything from this byte on is ignored, so the insert behind it must leave no row.
        file.putChar('\0');
        file.write("INSERT INTO t VALUES ('after nul');");
        // Closing writes out the buffered text before the script is read by name; the file itself
        // stays until the object goes out of scope.
        file.close();

        QVERIFY(Baza::instance()->dbExecFile(file.fileName()));
        // The letter comes back whole only if the file is read as UTF-8.
        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), QStringList{QString::fromUtf8("č")});
        // A script that does not exist counts as success, not as a failure.
        QVERIFY(Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/no-such-script.sql")));
    }

    // Several scenarios are joined before the placeholders are looked for, so a label they share
    // is asked once and its answer, Tremol, reaches both rows.
    void scenariosRunAsOneScriptWithOneForm()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        baza.answer = fillForm({{"Klasa printera", "Tremol"}});
        Baza::installer.insert(QStringLiteral("ID Kase"), 4);
        Baza::instance()->threadConnection();
        const int jobsBefore = baza.jobs.size();

        // The blank after the comma does not spoil the name "retail", and the unknown "missing"
        // does not fail the run.
        QVERIFY(Baza::instance()->dbInitScenario(QStringLiteral("pos, retail,missing")));

        QCOMPARE(baza.dialogs.size(), 1);
        QCOMPARE(shownRows, QStringList{"Klasa printera"});
        QCOMPARE(shownTexts.value("Klasa printera"), QStringLiteral("FP550"));
        QCOMPARE(column(QStringLiteral("SELECT id || class || path FROM object ORDER BY path")),
                 (QStringList{"4Tremol/pos", "2Tremol/retail"}));
        QCOMPARE(baza.jobs.size(), jobsBefore + 1);
    }

    // A worker thread may run scripts but cannot ask: a form needs the GUI thread, so an
    // unanswered placeholder fails there at once.
    void workerThreadRunsOnItsOwnConnection()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite; // the macro's parameter is named driver
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v TEXT)")));

        // Both start as the opposite of what is expected, so a worker that never got to its calls
        // cannot pass.
        bool plain = false;
        bool asking = true;
        QString connection;
        QThread *worker = QThread::create([&] {
            plain = Baza::instance()->dbExec(QStringLiteral("INSERT INTO t VALUES ('worker')"));
            asking = Baza::instance()->dbExec(QStringLiteral("INSERT INTO t VALUES ('{{Nepoznato}}')"));
            connection = Baza::instance()->threadConnection().connectionName();
        });
        worker->start();
        // The captured variables may be read only after this wait, when the worker no longer
        // writes them.
        QVERIFY(worker->wait(30000));
        // QThread::create() leaves the thread object to the caller.
        delete worker;

        QVERIFY(plain);
        QVERIFY(!asking);
        QVERIFY(baza.dialogs.isEmpty());
        // Qt allows a connection to be used only in the thread that made it, so the worker must
        // not get the default one.
        QVERIFY(connection != QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(log.contains(QtCriticalMsg, "Skripta trazi vrijednosti koje se ovdje ne mogu pitati"));
        // Read through the main thread's connection: the two connections are separate but open the
        // same database.
        QCOMPARE(column(QStringLiteral("SELECT v FROM t")), QStringList{"worker"});
    }
};

// Builds the application object that the form's widgets need before any test runs.
QTEST_MAIN(TestScriptRunner)
#include "tst_scriptrunner.moc"
