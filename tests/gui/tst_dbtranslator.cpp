// Translations read from table `translation`, and the rows added for texts that still
// need one, on SQLite and on MariaDB.
#include "gui/dbtranslator.h"

#include "bazatestdatabase.h"
#include "logcapture.h"

#include <QtTest>

namespace {
// Checks how a text is looked up by language, context and comment, and what happens when no
// translation is found: the text comes back with its vowels marked, a warning is logged and a row
// is added for it. A test opens a database, hands it to BazaTestDatabase, creates the table if it
// needs one, and only then constructs the translator, which already looks for the table in its
// constructor. Answers are read through translated(), the table's contents through storedRows(),
// and warnings through LogCapture.
const char kCreate[] = "CREATE TABLE translation (language VARCHAR(8), context VARCHAR(200), comment VARCHAR(200), "
                       "text VARCHAR(1000), translation VARCHAR(1000))";

// Sorted by context and text so that whole lists can be compared whatever order the driver
// returns. Rows equal in both have no fixed order among themselves.
QList<QVariantList> storedRows()
{
    return BazaTestDatabase::rows(QStringLiteral(
        "SELECT language, context, comment, text, translation FROM translation ORDER BY context, text"));
}

// Asks the translator directly, so no other installed translator can answer. The UTF-8 bytes stay
// in a local variable because translate() gets only a pointer to them.
QString translated(const DBTranslator &translator, const char *context, const QString &text,
                   const char *disambiguation = nullptr, int n = -1)
{
    const QByteArray source = text.toUtf8();
    return translator.translate(context, source.constData(), disambiguation, n);
}
} // namespace

class TestDBTranslator : public QObject
{
    Q_OBJECT

private slots:
    void missingTextGetsOneRowAndAMarkedAnswer_data() { TestDatabase::addDriverRows(); }
    void missingTextGetsOneRowAndAMarkedAnswer()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QString::fromLatin1(kCreate)));
        DBTranslator translator;

        LogCapture log;
        // The capital O stays, while u, a and i are marked.
        QCOMPARE(translated(translator, "Dialog", "Odustani", nullptr, 1), QString::fromUtf8("Odûstânî"));
        QCOMPARE(log.count(QtWarningMsg, "Translation needed Dialog  Odustani"), 1);
        // A null disambiguation is stored as an empty comment, and the translation is left empty
        // to be filled in.
        QCOMPARE(storedRows(), (QList<QVariantList>{{"en", "Dialog", "", "Odustani", ""}}));

        log.clear();
        // An empty disambiguation and another count still mean the same text, which is now
        // remembered: no second warning and no second row.
        QCOMPARE(translated(translator, "Dialog", "Odustani", "", 5), QString::fromUtf8("Odûstânî"));
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
        QCOMPARE(storedRows().size(), 1);
    }

    void storedRowsOfTheLanguageAreTheAnswers_data() { TestDatabase::addDriverRows(); }
    void storedRowsOfTheLanguageAreTheAnswers()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QString::fromLatin1(kCreate)));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO translation (language, context, comment, text, translation) VALUES "
            "('en', 'Dialog', NULL, 'Sacuvaj', 'Save'), ('en', 'Dialog', '', 'Prazno', ''), "
            "('en', 'Menu', 'toolbar', 'Otvori', 'Open'), ('de', 'Dialog', NULL, 'Zatvori', 'Schliessen'), "
            "('en', 'Menu', 'toolbar', 'Otvori', 'Open it')")));
        DBTranslator translator;
        const int rowsBefore = storedRows().size();

        LogCapture log;
        // A NULL comment in the table matches a call without a disambiguation.
        QCOMPARE(translated(translator, "Dialog", "Sacuvaj"), QStringLiteral("Save"));
        // A row with an empty translation is already waiting for one, so the answer is marked but
        // nothing is logged or inserted.
        QCOMPARE(translated(translator, "Dialog", "Prazno"), QString::fromUtf8("Prâznô"));
        // Two rows share this key, and the one inserted later gives the answer.
        QCOMPARE(translated(translator, "Menu", "Otvori", "toolbar"), QStringLiteral("Open it"));
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
        QCOMPARE(storedRows().size(), rowsBefore);

        // Another language's row is not an answer: the text still needs one.
        QCOMPARE(translated(translator, "Dialog", "Zatvori"), QString::fromUtf8("Zâtvôrî"));
        // The stored rows carry the comment 'toolbar', so the same text without it counts as a
        // different, missing one.
        QCOMPARE(translated(translator, "Menu", "Otvori"), QString::fromUtf8("Otvôrî"));
        QCOMPARE(log.count(QtWarningMsg, "Translation needed"), 2);
        // Five rows before, and one more each for Zatvori and Otvori, make seven.
        QCOMPARE(storedRows().size(), rowsBefore + 2);
    }

    void withoutTheTableTextsAreStillAnswered()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        DBTranslator translator;
        // Logged by the constructor, before a text has been asked for.
        QCOMPARE(log.count(QtWarningMsg, "translation table not found"), 1);

        QCOMPARE(translated(translator, "Dialog", "Odustani"), QString::fromUtf8("Odûstânî"));
        QCOMPARE(log.count(QtWarningMsg, "Translation needed"), 1);
        const int warnings = log.texts(QtWarningMsg).size();
        // One for the missing table, one for the text, and at least one from the failed insert.
        QVERIFY(warnings >= 3); // the database's own complaint about the insert comes too
        QCOMPARE(translated(translator, "Dialog", "Odustani"), QString::fromUtf8("Odûstânî"));
        // The text is remembered although its row could not be stored, so asking again does not
        // repeat the insert or its warnings.
        QCOMPARE(log.texts(QtWarningMsg).size(), warnings);
    }

    void onlyLowerCaseVowelsAreMarked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("answer");
        QTest::newRow("lower-case vowels") << "aeiou" << QString::fromUtf8("âêîôû");
        QTest::newRow("capitals and consonants") << "AEIOU bcd xyz" << "AEIOU bcd xyz";
        QTest::newRow("letters with marks") << QString::fromUtf8("Čaša") << QString::fromUtf8("Čâšâ");
        QTest::newRow("empty") << "" << "";
    }
    void onlyLowerCaseVowelsAreMarked()
    {
        QFETCH(QString, text);
        QFETCH(QString, answer);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        DBTranslator translator;
        // An empty translation makes the text known but still untranslated, so the lookup answers
        // with the marked form.
        translator.insertTranslation(QStringLiteral("Dialog"), QString(), text, QString());
        const QString result = translated(translator, "Dialog", text);
        QCOMPARE(result, answer);
        // Qt takes a null string from a translator as "no translation here", so even an empty text
        // must give an empty string that is not null.
        QVERIFY(!result.isNull());
    }

    void insertedTranslationsNeverReachTheDatabase()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QString::fromLatin1(kCreate)));
        DBTranslator translator;
        translator.insertTranslation(QStringLiteral("Dialog"), QString(), QStringLiteral("Odustani"),
                                     QStringLiteral("Cancel"));
        LogCapture log;
        QCOMPARE(translated(translator, "Dialog", "Odustani"), QStringLiteral("Cancel"));
        // The inserted translation is kept in memory only, and since it answers the lookup, no row
        // is added for a missing text.
        QVERIFY(storedRows().isEmpty());
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
    }

    // Its own warning is translated too, through itself, while the text is being handled.
    void installedItAnswersTheApplication()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QString::fromLatin1(kCreate)));
        DBTranslator translator;
        // Qt returns false for a translator that reports itself empty, so this must succeed even
        // though the table has no rows yet.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        LogCapture log;
        const QString answer = QCoreApplication::translate("Dialog", "Odustani");
        // Taken out before the checks, so that texts translated from here on no longer pass
        // through it.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(answer, QString::fromUtf8("Odûstânî"));
        QCOMPARE(log.count(QtWarningMsg, "Dialog  Odustani"), 1);
        // Looks for one row instead of comparing the whole table, because translating the warning
        // can add rows of its own.
        QVERIFY(storedRows().contains(QVariantList{"en", "Dialog", "", "Odustani", ""}));
    }
};

QTEST_MAIN(TestDBTranslator)
#include "tst_dbtranslator.moc"
