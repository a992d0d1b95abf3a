// The card record (validity, key, fields, the server comparison, the lookup by code and
// type) and the model of all cards (loading, the key map, temporary ids, edits, removal and
// the server merge), on the program's own tables.
#include "core/systemclock.h"
#include "logcapture.h"
#include "synctables.h"
#include "trade/cards/cardmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QJsonDocument>
#include <QSqlField>
#include <QSignalSpy>
#include <QtTest>

namespace {
/// A fresh test database with empty copies of tables `subject` and `card`; the shared card
/// and subject models start unmade, so the next `instance()` reads this database.
class CardTables : public BazaTestDatabase
{
public:
    explicit CardTables(const TestDatabase &db)
        : BazaTestDatabase(db)
    {
        // The result is kept instead of checked, since QVERIFY cannot be used in a constructor.
        // KELVORA_CARD_TABLES checks it in the test itself.
        ready = SyncTables::create({ QStringLiteral("subject"), QStringLiteral("card") });
        resetModels();
    }
    // Runs before the base class is torn down, so no model filled from this database remains for
    // the next test.
    ~CardTables() { resetModels(); }

    // The pointers are set to null after the delete because instance() decides by them whether to
    // make and load a new model. Deleting a null pointer does nothing, so repeated calls are
    // harmless.
    static void resetModels()
    {
        delete CardModel::one;
        CardModel::one = nullptr;
        delete SubjectModel::one;
        SubjectModel::one = nullptr;
    }

    bool ready = false;
};

// A macro and not a function, because `db` and `tables` must live in the scope of the test, and a
// failing QVERIFY must return from the test. The last line has no semicolon, which the caller
// supplies.
#define KELVORA_CARD_TABLES(drv)                                                                                       \
    KELVORA_TEST_DATABASE(db, drv);                                                                                    \
    CardTables tables(db);                                                                                             \
    QVERIFY(tables.ready)

// The half second lets the tests tell milliseconds apart. In a zone one hour ahead the same
// instant reads 12:00:00.500, which the text values in the rows below use.
const QDateTime kNow(QDate(2026, 12, 17), QTime(11, 0, 0, 500), Qt::UTC);

// A card as loaded from its row.
Card stored(int id, const QString &code, const QString &type)
{
    // Goes through a record and loadRecord() instead of the setters, so the values count as stored
    // and not as changes. Tests of isModified() depend on that difference.
    QSqlRecord row;
    const QList<QPair<QString, QVariant>> fields { { "id", id }, { "code", code }, { "type", type } };
    for (const auto &field : fields) {
        // The field has to be appended before its value is set: QSqlRecord::setValue() ignores a
        // name the record does not have.
        row.append(QSqlField(field.first, field.second.type()));
        row.setValue(field.first, field.second);
    }
    Card card;
    card.loadRecord(row);
    return card;
}

QList<QVariantList> cardRows()
{
    // Ordered by id, since without it a database may return the rows in any order and the list
    // comparisons would be unreliable.
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, code, name FROM card ORDER BY id"));
}

QVariantList column(CardModel *model, int column, int role = Qt::DisplayRole)
{
    // Reads one column from top to bottom, so a single comparison checks both the values and the
    // order of the rows.
    QVariantList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data(role);
    return values;
}
} // namespace

// The tests run in three groups: the card record alone, the record against a real database, and
// the model with its rows, id map and key map. Those that take a driver are repeated for each
// database offered by TestDatabase::addDriverRows().
class TestCards : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, also after a failed one, so a fixed clock or a shared model made by
    // hand does not leak into the next.
    void cleanup()
    {
        SystemClock::reset();
        CardTables::resetModels();
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void validityWindow_data()
    {
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<QVariant>("until");
        QTest::addColumn<bool>("active");
        // An invalid variant stands for a bound that is not set, and such a side of the window is
        // open.
        const QVariant none;
        QTest::newRow("no bounds") << none << none << true;
        QTest::newRow("starts a second ahead") << QVariant(kNow.addSecs(1)) << QVariant(kNow.addYears(1)) << false;
        // Both ends belong to the window: a card is active in the very millisecond it starts and
        // in the one it ends.
        QTest::newRow("starts this millisecond") << QVariant(kNow) << none << true;
        QTest::newRow("ends this millisecond") << none << QVariant(kNow) << true;
        QTest::newRow("ended a millisecond ago") << none << QVariant(kNow.addMSecs(-1)) << false;
        // The same instants as SQLite gives them back: text with another offset.
        QTest::newRow("end as text, same instant") << none << QVariant("2026-12-17T12:00:00.500+01:00") << true;
        QTest::newRow("end as text, a millisecond before")
            << none << QVariant("2026-12-17T12:00:00.499+01:00") << false;
    }
    void validityWindow()
    {
        QFETCH(QVariant, from);
        QFETCH(QVariant, until);
        QFETCH(bool, active);
        SystemClock::setFixed(kNow);
        Card card;
        // The values are put into the record directly, so a row can hold an invalid variant or
        // plain text as a database might return it.
        card.insert(QStringLiteral("valid_from"), from);
        card.insert(QStringLiteral("valid_until"), until);
        QCOMPARE(card.active(), active);
    }

    void keyFieldsAndHolder()
    {
        Card fresh;
        QCOMPARE(fresh.table, QStringLiteral("card"));
        QVERIFY(fresh.isEmpty());
        QCOMPARE(fresh.type(), QString());
        QVERIFY(!fresh.present);
        fresh.setCode(QStringLiteral("04A1B2C3"));
        // The uid is built from the type and the code with a colon between them. Without a type
        // the colon stays, so the key of an untyped card starts with it.
        QCOMPARE(fresh.uid(), QStringLiteral(":04A1B2C3"));
        fresh.setType(QStringLiteral("mifare"));
        QCOMPARE(fresh.uid(), QStringLiteral("mifare:04A1B2C3"));

        // An empty code takes the field away, stored value and change alike.
        Card loaded = stored(3, QStringLiteral("04A1B2C3"), QStringLiteral("mifare"));
        loaded.setCode(QString());
        QCOMPARE(loaded.code(), QString());
        QVERIFY(!loaded.contains(QStringLiteral("code")));
        // The loaded code and the change to it are both gone, so no modification is left to save.
        QVERIFY(!loaded.isModified());

        // The shared subject model is made by hand so that the lookup by id finds a holder without
        // any database. cleanup() deletes it afterwards.
        SubjectModel::one = new SubjectModel;
        auto *holder = new Subject;
        holder->setId(7);
        holder->setName(QStringLiteral("  Marko Marković "));
        SubjectModel::one->add(holder);
        loaded.setSubjectId(7);
        // No subject 99 was added, so the card has a vendor id but no vendor object, and the name
        // falls back to "?".
        loaded.setVendorId(99);
        QCOMPARE(loaded.subject(), holder);
        // The name is trimmed for display. The subject itself was given the spaces around it.
        QCOMPARE(loaded.subjectName(), QStringLiteral("Marko Marković"));
        QVERIFY(!loaded.vendor());
        QCOMPARE(loaded.vendorName(), QStringLiteral("?"));

        // Id 0 means no holder. The field stays in the record with an invalid value, unlike the
        // empty code above, which removes its field. It reads back as 0.
        loaded.setSubjectId(0);
        QVERIFY(loaded.contains(QStringLiteral("subject_id")));
        QVERIFY(!loaded.value(QStringLiteral("subject_id")).isValid());
        QCOMPARE(loaded.subjectId(), 0);
        QVERIFY(!loaded.subject());
        QCOMPARE(loaded.subjectName(), QStringLiteral("?"));

        Card copy = loaded;
        copy.present = true;
        Card again(copy);
        // Both the flag and the save state travel with a copy: the card counts as changed since
        // its holder was set and taken away.
        QVERIFY(again.present);
        QCOMPARE(again.saveState(), Record::Changed);
        QCOMPARE(again.uid(), QStringLiteral("mifare:"));
    }

    void serverCopyComparison_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("local");
        QTest::addColumn<QVariant>("server");
        QTest::addColumn<bool>("differs");
        QTest::newRow("nothing differs") << "name" << QVariant("A") << QVariant("A") << false;
        QTest::newRow("higher version") << "version" << QVariant(3) << QVariant(4) << true;
        // A lower version on the server counts as well, so the operator tells whether the copies
        // differ, not which of them is newer.
        QTest::newRow("lower version") << "version" << QVariant(4) << QVariant(3) << true;
        QTest::newRow("name") << "name" << QVariant("A") << QVariant("B") << true;
        QTest::newRow("code") << "code" << QVariant("04A1") << QVariant("04A2") << true;
        QTest::newRow("type") << "type" << QVariant("mifare") << QVariant("barcode") << true;
        QTest::newRow("valid_from set") << "valid_from" << QVariant() << QVariant(kNow) << true;
        QTest::newRow("valid_from same instant")
            << "valid_from" << QVariant(kNow) << QVariant("2026-12-17T12:00:00.500+01:00") << false;
        QTest::newRow("valid_until") << "valid_until" << QVariant(kNow) << QVariant(kNow.addSecs(1)) << true;
        QTest::newRow("pin") << "pin" << QVariant() << QVariant("1234") << true;
        QTest::newRow("holder") << "subject_id" << QVariant(7) << QVariant(8) << true;
        // A holder that is not set and a holder id of 0 mean the same, so this pair must not cause
        // an update.
        QTest::newRow("no holder read as 0") << "subject_id" << QVariant() << QVariant(0) << false;
        // The vendor and the remote id are left out of the comparison: a difference in one of
        // these alone does not mark the card as changed.
        QTest::newRow("vendor only") << "vendor_id" << QVariant(1) << QVariant(2) << false;
        QTest::newRow("remote id only") << "remote_id" << QVariant(1) << QVariant(2) << false;
    }
    void serverCopyComparison()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, local);
        QFETCH(QVariant, server);
        QFETCH(bool, differs);
        Card mine = stored(5, QStringLiteral("04A1"), QStringLiteral("mifare"));
        // Copying first gives both cards the same id and contents, so the one column replaced
        // below is the sole possible difference.
        Card theirs = mine;
        mine.insert(column, local);
        theirs.insert(column, server);
        QCOMPARE(theirs > mine, differs);
    }

    // The comparison applies to two copies of one card. With ids 1 and 2 the answer is false in
    // both directions, however much the version, name and holder differ.
    void differentCardsNeverCompareAsChanged()
    {
        Card a = stored(1, QStringLiteral("A"), QStringLiteral("mifare"));
        Card b = stored(2, QStringLiteral("B"), QStringLiteral("barcode"));
        b.setVersion(9);
        b.setName(QStringLiteral("other"));
        b.setSubjectId(3);
        QVERIFY(!(a > b));
        QVERIFY(!(b > a));
    }

    void lookupByCodeAndType_data() { TestDatabase::addDriverRows(); }
    void lookupByCodeAndType()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_CARD_TABLES(driver);
        SystemClock::setFixed(kNow);
        Card saved;
        saved.setCode(QStringLiteral("04A1B2C3"));
        saved.setType(QStringLiteral("mifare"));
        saved.setName(QStringLiteral("Ulaz"));
        // Local time: MySQL keeps a date-time's clock reading, not its instant.
        const QDateTime until = kNow.toLocalTime().addDays(30);
        saved.setValidUntil(until);
        QVERIFY(saved.dbSave());
        // Two rows with one code and type make the lookup ambiguous, which dbFind() has to refuse
        // instead of picking one.
        QVERIFY(CardTables::exec(QStringLiteral("INSERT INTO card (code, type, name) VALUES "
                                                "('DUP', 'mifare', 'prva'), ('DUP', 'mifare', 'druga')")));

        // Letter case does not count in the database, unlike in the card model.
        Card found;
        QVERIFY(found.dbFind(QStringLiteral("04a1b2c3"), QStringLiteral("MIFARE")));
        QCOMPARE(found.id(), saved.id());
        QCOMPARE(found.name(), QStringLiteral("Ulaz"));
        // A card filled by dbFind() is in the state of a saved one, with no changes pending,
        // although it started as an empty record.
        QCOMPARE(found.saveState(), Record::Saved);
        QVERIFY(!found.isModified());
        // The integer division cuts the milliseconds off: the end was given with .500 and is
        // expected back on the whole second.
        QCOMPARE(found.validUntil().toMSecsSinceEpoch(), until.toMSecsSinceEpoch() / 1000 * 1000);

        LogCapture log;
        // The card already holds data, so the checks below can show that a failed lookup leaves it
        // as it was and does not half overwrite it.
        Card untouched = stored(42, QStringLiteral("X"), QStringLiteral("barcode"));
        QVERIFY(!untouched.dbFind(QStringLiteral("DUP"), QStringLiteral("mifare")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"card\" Pronadjeno kartica  2 \"DUP\"")));
        QCOMPARE(untouched.id(), 42);
        QCOMPARE(untouched.code(), QStringLiteral("X"));
        QVERIFY(!untouched.dbFind(QStringLiteral("04A1B2C3"), QStringLiteral("barcode")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Pronadjeno kartica  0")));
        QCOMPARE(untouched.code(), QStringLiteral("X"));

        // A code that would end the statement is only ever a value.
        QVERIFY(!untouched.dbFind(QStringLiteral("x' OR '1'='1"), QStringLiteral("mifare")));
        // The saved card and the two DUP rows are still there.
        QCOMPARE(cardRows().size(), 3);
    }

    void loadFindAndColumns_data() { TestDatabase::addDriverRows(); }
    void loadFindAndColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_CARD_TABLES(driver);
        QVERIFY(CardTables::exec(QStringLiteral("INSERT INTO subject (id, name) VALUES (7, 'Ana'), (8, 'Prodavac')")));
        // Inserted as 12, 3, 5 so that the ascending order expected below has to come from the
        // loading and not from the order of insertion.
        QVERIFY(CardTables::exec(QStringLiteral(
            "INSERT INTO card (id, code, type, name, subject_id, vendor_id) VALUES "
            "(12, 'SAME', 'mifare', 'kasnija', NULL, NULL), (3, '04A1B2C3', 'mifare', 'Ana kartica', 7, 8), "
            "(5, 'SAME', 'mifare', 'ranija', NULL, NULL)")));
        LogCapture log;

        // The first instance() makes the model and loads it from the database. The next call must
        // return the same object.
        CardModel *model = CardModel::instance();
        QCOMPARE(CardModel::instance(), model);
        QCOMPARE(model->objectName(), QStringLiteral("CardModel"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"CardModel\" Učitavanje kartica...")));
        QCOMPARE(model->columnCount(), 8);
        // Column 0 answers by role: the edit role gives the id, the display role gives the name.
        QCOMPARE(column(model, 0, Qt::EditRole), (QVariantList { 3, 5, 12 }));
        QCOMPARE(column(model, 0), (QVariantList { "Ana kartica", "ranija", "kasnija" }));
        QCOMPARE(model->index(0, 2).data(), QVariant("mifare"));
        QCOMPARE(model->index(0, 3).data(), QVariant("04A1B2C3"));
        QCOMPARE(column(model, 4), (QVariantList { "Prodavac", "?", "?" }));
        QCOMPARE(column(model, 5), (QVariantList { "Ana", "?", "?" }));
        // Columns 4 and 5 show names but edit ids: "Ana" is holder 7, and a missing holder reads
        // as "?" on display and 0 for editing.
        QCOMPARE(column(model, 5, Qt::EditRole), (QVariantList { 7, 0, 0 }));
        QVERIFY(!model->index(0, 6).data().toDateTime().isValid());
        QVERIFY(!model->index(0, 3).data(Qt::ToolTipRole).isValid());
        // Columns run from 0 to 7, so 8 is the first one outside and gives an invalid index.
        QVERIFY(!model->index(0, 8).isValid());

        Card *ana = model->findCard(QStringLiteral("04A1B2C3"), QStringLiteral("mifare"));
        QVERIFY(ana);
        QCOMPARE(ana->id(), 3);
        // The key map compares exactly, so a change of letter case misses here although the
        // database lookup would find the card.
        QVERIFY(!model->findCard(QStringLiteral("04a1b2c3"), QStringLiteral("mifare")));
        QVERIFY(!model->findCard(QStringLiteral("04A1B2C3"), QStringLiteral("barcode")));
        // Of two rows with one key, the later in id order wins a rebuild.
        model->rebuildCodeMap();
        // Rows 5 and 12 share the key "mifare:SAME". The map has room for one card per key, and
        // the row written last replaces the earlier one.
        QCOMPARE(model->findCard(QStringLiteral("SAME"), QStringLiteral("mifare"))->id(), 12);
    }

    void failedLoadLeavesAnEmptyModel()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE card")));
        // Dropping the table is not enough: a shared model left from before would be returned as
        // it is, without any attempt to load.
        CardTables::resetModels();
        LogCapture log;
        log.setQuiet(true);
        CardModel *model = CardModel::instance();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"CardModel\" Greska ucitavanja kartica iz baze")));
        // A failed load must still leave a usable model, one that answers a lookup with null.
        QVERIFY(!model->findCard(QStringLiteral("1"), QStringLiteral("barcode")));
    }

    void addingGivesTemporaryIds()
    {
        // A local model, apart from the shared one, so no table is needed and the temporary ids
        // start fresh.
        CardModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        LogCapture log;
        auto *first = new Card;
        first->setCode(QStringLiteral("A"));
        first->setType(QStringLiteral("mifare"));
        first->insert(QStringLiteral("pin"), QStringLiteral("4321"));
        model.add(first, false);
        auto *second = new Card;
        second->setCode(QStringLiteral("B"));
        model.add(second, true);

        // A card without an id gets the next number below zero, -1 and then -2, so it cannot clash
        // with the positive ids a database gives.
        QCOMPARE(first->id(), -1);
        QCOMPARE(second->id(), -2);
        QCOMPARE(model.tempId, -2);
        // The second argument of add() chooses the end: true puts the card at the top, so the card
        // added last is row 0.
        QCOMPARE(model.at(0), second);
        QCOMPARE(model.map.value(-1), first);
        QCOMPARE(model.findCard(QStringLiteral("B"), QString()), second);
        QCOMPARE(first->saveState(), Record::New);
        // The model holds its cards by registering as their observer. The removal test below
        // relies on this.
        QVERIFY(first->isObserver(&model));
        QCOMPARE(resets.count(), 2);
        QVERIFY(log.contains(QtDebugMsg,
                             QStringLiteral("\"CardModel\" Add row to model {\"code\":\"A\",\"id\":-1,\"type\":\"mifare\"}")));
        // The log line lists the code, the id and the type. The pin must not appear in it.
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("4321")));

        // A card with an id the model holds shows beside the earlier one.
        auto *again = new Card;
        again->setId(-1);
        again->setCode(QStringLiteral("C"));
        model.add(again, false);
        QCOMPARE(model.rowCount(), 3);
        // Both cards stay as rows, but the id map holds one card per id and now points to the
        // later one. tempId does not move, because this card brought its own id.
        QCOMPARE(model.map.value(-1), again);
        QCOMPARE(model.tempId, -2);
    }

    void editsKeepTheOldKeyUntilARebuild()
    {
        CardModel model;
        auto *card = new Card;
        card->setCode(QStringLiteral("OLD"));
        card->setType(QStringLiteral("mifare"));
        model.add(card, false);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        LogCapture log;

        // Writes are accepted for the edit role alone. Any other role, or an invalid index, must
        // return false and leave the card untouched.
        QVERIFY(!model.setData(model.index(0, 3), QStringLiteral("NEW"), Qt::DisplayRole));
        QCOMPARE(card->code(), QStringLiteral("OLD"));
        QVERIFY(!model.setData(QModelIndex(), QStringLiteral("NEW"), Qt::EditRole));
        QVERIFY(model.setData(model.index(0, 3), QStringLiteral("NEW"), Qt::EditRole));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("cadr data changed ")));
        QCOMPARE(card->code(), QStringLiteral("NEW"));
        // The edit succeeds without a dataChanged signal, so a view is not told by setData() and
        // other code must not wait for that signal.
        QCOMPARE(changes.count(), 0);
        // The key map is not touched by an edit: the card is still found under its old code and
        // not yet under the new one. rebuildCodeMap() has to run before lookups match the edited
        // code.
        QCOMPARE(model.findCard(QStringLiteral("OLD"), QStringLiteral("mifare")), card);
        QVERIFY(!model.findCard(QStringLiteral("NEW"), QStringLiteral("mifare")));
        model.rebuildCodeMap();
        QCOMPARE(model.findCard(QStringLiteral("NEW"), QStringLiteral("mifare")), card);
        QVERIFY(!model.findCard(QStringLiteral("OLD"), QStringLiteral("mifare")));

        const QDateTime until(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
        QVERIFY(model.setData(model.index(0, 1), QStringLiteral("Ime"), Qt::EditRole));
        // The text "7" arrives as a number in the card, as an editor that delivers strings needs.
        QVERIFY(model.setData(model.index(0, 5), QStringLiteral("7"), Qt::EditRole));
        QVERIFY(model.setData(model.index(0, 7), until, Qt::EditRole));
        // The name is edited through column 1 and also shown by column 0, so one write changes
        // both.
        QCOMPARE(model.index(0, 0).data(), QVariant("Ime"));
        QCOMPARE(card->subjectId(), 7);
        QCOMPARE(model.index(0, 7).data(Qt::EditRole).toDateTime(), until);
        QVERIFY(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    }

    void removeTakesTheKeyOutAndTheRow()
    {
        CardModel model;
        auto *kept = new Card;
        kept->setCode(QStringLiteral("K"));
        model.add(kept, false);
        auto *gone = new Card;
        gone->setCode(QStringLiteral("G"));
        model.add(gone, false);
        // A second observer keeps the card alive after the model lets go of it, so its state can
        // still be inspected below.
        gone->registerObserver(this);
        LogCapture log;

        // A card the model does not hold leaves the key map all the same.
        Card stranger;
        stranger.setId(77);
        // Shares its key ":K" with the kept card but has another id. remove() takes out the key by
        // the code and the row by the id, so here the key goes and both rows stay.
        stranger.setCode(QStringLiteral("K"));
        model.remove(&stranger);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ID nije pronadjen za brisanje  77")));
        QVERIFY(!model.findCard(QStringLiteral("K"), QString()));
        QCOMPARE(model.rowCount(), 2);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.remove(gone);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"CardModel\" Remove row from model")));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        // This was the second card added, so its temporary id was -2.
        QVERIFY(!model.map.contains(-2));
        QVERIFY(!model.findCard(QStringLiteral("G"), QString()));
        // Another holder keeps it alive.
        QVERIFY(!gone->isObserver(&model));
        QCOMPARE(gone->observerCount(), 1);
        // The test is now the last holder, so it signs off and deletes the card itself.
        gone->unregisterObserver(this);
        delete gone;

        // Rows let go by the template's own operations take their keys along, also a key
        // the card kept from before an edit.
        kept->setCode(QStringLiteral("EDITED"));
        // The rebuild brings the kept card back into the key map, now under "EDITED". The next
        // line changes its code again, so the key in the map and the code in the card differ when
        // the row is deleted.
        model.rebuildCodeMap();
        kept->setCode(QStringLiteral("AGAIN"));
        QVERIFY(model.deleteId(kept->id()));
        QVERIFY(!model.findCard(QStringLiteral("EDITED"), QString()));
        // Looking for the current code "AGAIN" would miss the entry, and the map would be left
        // with a pointer to a card that is gone.
        QVERIFY(model.codeMap.isEmpty());
        auto *last = new Card;
        last->setCode(QStringLiteral("L"));
        model.add(last, false);
        model.clear();
        QVERIFY(!model.findCard(QStringLiteral("L"), QString()));
    }

    void serverMerge_data() { TestDatabase::addDriverRows(); }
    void serverMerge()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_CARD_TABLES(driver);
        QVERIFY(CardTables::exec(QStringLiteral("INSERT INTO card (id, code, type, name, version) VALUES "
                                                "(1, 'C1', 'mifare', 'jedan', 1), (2, 'C2', 'mifare', 'dva', 1)")));
        CardModel *model = CardModel::instance();
        // Stands for a card met by a reader and not saved: it is in the model under id -1 but has
        // no row in the table, and the merge has to keep it.
        auto *read = new Card;
        read->setCode(QStringLiteral("NOVA"));
        read->setType(QStringLiteral("mifare"));
        model->add(read, true);

        // With false the reply is a part of the table: card 2 is updated, card 5 is added, and
        // card 1, which is not mentioned, stays.
        model->loadJson(QJsonDocument::fromJson(R"([{"id":2,"code":"C2","type":"mifare","name":"dva novo","version":2},
                                                     {"id":5,"code":"C5","type":"mifare","name":"pet","version":1}])")
                            .array(),
                        false);
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(cardRows(), (QList<QVariantList> { { 1, "C1", "jedan" }, { 2, "C2", "dva novo" }, { 5, "C5", "pet" } }));
        // Ascending id, the card read and never saved first.
        QCOMPARE(column(model, 0, Qt::EditRole), (QVariantList { -1, 1, 2, 5 }));
        QCOMPARE(model->findCard(QStringLiteral("C5"), QStringLiteral("mifare"))->name(), QStringLiteral("pet"));
        QCOMPARE(model->findCard(QStringLiteral("C2"), QStringLiteral("mifare"))->name(), QStringLiteral("dva novo"));
        // The merge must not lose the key of the unsaved card, or the next reading of its code
        // would no longer find it.
        QVERIFY(model->findCard(QStringLiteral("NOVA"), QStringLiteral("mifare")));

        // An empty or broken whole table deletes nothing.
        LogCapture log;
        log.setQuiet(true);
        // The second reply is not empty, but none of its entries is a usable card: a number, a
        // string and an object without fields. It has to be treated like the empty one.
        for (const QByteArray &reply : { QByteArray("[]"), QByteArray("[1, \"x\", {}]") }) {
            model->loadJson(QJsonDocument::fromJson(reply).array(), true);
            // Three rows in the table and four in the model, since the unsaved card exists in the
            // model alone.
            QCOMPARE(cardRows().size(), 3);
            QCOMPARE(model->rowCount(), 4);
        }
        QCOMPARE(log.count(QtWarningMsg, "Server je poslao prazan spisak kartica, postojece kartice se ne brisu"), 2);

        // A whole table with cards replaces the others.
        model->loadJson(QJsonDocument::fromJson(R"([{"id":5,"code":"C5","type":"mifare","name":"pet","version":1}])").array(),
                        true);
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(cardRows(), (QList<QVariantList> { { 5, "C5", "pet" } }));
        QVERIFY(!model->findCard(QStringLiteral("C1"), QStringLiteral("mifare")));
        QVERIFY(model->findCard(QStringLiteral("C5"), QStringLiteral("mifare")));
    }

    // A card a reader met is saved under an id the database gives, never its temporary
    // one, so the cards of a later run do not collide with it.
    void savedNewCardsGetRealIds_data() { TestDatabase::addDriverRows(); }
    void savedNewCardsGetRealIds()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_CARD_TABLES(driver);
        QVERIFY(CardTables::exec(QStringLiteral("INSERT INTO card (id, code, type, name, version) VALUES "
                                                "(1, 'C1', 'mifare', 'jedan', 1)")));
        LogCapture log;
        log.setQuiet(true);
        QList<int> saved;
        // Each pass plays one run of the program: the models are thrown away but the database
        // stays, so the second pass starts counting temporary ids at -1 again beside the row saved
        // by the first.
        for (int run = 0; run < 2; ++run) {
            CardTables::resetModels();
            CardModel *model = CardModel::instance();
            auto *read = new Card;
            // The codes differ between the passes, NOVA0 and NOVA1, so the two saved rows can be
            // told apart in the final comparison.
            read->setCode(QStringLiteral("NOVA%1").arg(run));
            read->setType(QStringLiteral("mifare"));
            model->add(read, true);
            // Both passes start from the same temporary id. If it were written to the table, the
            // second save would meet the row of the first.
            QCOMPARE(read->id(), -1);
            QVERIFY2(read->dbSave(), qPrintable(read->lastError));
            saved << read->id();
        }
        // Id 1 is taken by the row inserted above, so a real id has to be larger, and the second
        // larger than the first. This also rules out a negative one.
        QVERIFY(saved.at(0) > 1);
        QVERIFY(saved.at(1) > saved.at(0));
        // The name was not set on the new cards, so that column comes back as a null value.
        QCOMPARE(cardRows(), (QList<QVariantList> { { 1, "C1", "jedan" }, { saved.at(0), "NOVA0", QVariant() },
                                                   { saved.at(1), "NOVA1", QVariant() } }));
    }
};

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
