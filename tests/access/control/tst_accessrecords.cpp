// The access record's conversions and the access model's rows and loaders on both drivers;
// the presence document's accessors and the presence model's columns and icons; the
// occupancy space and the passage point.
#include "access/control/presence.h"
#include "access/control/prostor.h"
#include "access/control/punkt.h"
#include "accessfixture.h"
#include "logcapture.h"
#include "trade/documents/accessmodel.h"

#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

using AccessFixture::wednesday;

// Test functions run in the order they are declared here. A slot ending in _data runs first and
// supplies the rows for its namesake; record() and passage() have none and run once. storedRows()
// repeats for each driver row, while presenceModel() is limited to SQLite.
class TestAccessRecords : public AccessTestCase
{
    Q_OBJECT

private slots:
    void record();
    void storedRows_data() { TestDatabase::addDriverRows(); }
    void storedRows();
    void presenceModel_data() { AccessFixture::sqliteOnly(); }
    void presenceModel();
    void space_data();
    void space();
    void passage();
};

// Works on one Access that is changed step by step and never saved, so each check relies on the
// setters called before it. Moving a setter changes what the later lines see.
void TestAccessRecords::record()
{
    LogCapture log;
    log.setQuiet(true);
    AccessFixture::reloadModels();
    // name() and subjectName() look their ids up in the shared SubjectModel, so the area has to be
    // there before they are called. It has both a code and a name because name() joins them: "Z1"
    // and "Parking" give "Z1 Parking".
    auto *area = new Subject;
    area->setId(10);
    area->setName(QStringLiteral("Parking"));
    area->insert(QStringLiteral("code"), QStringLiteral("Z1"));
    SubjectModel::instance()->add(area);

    Access access;
    // A new record has not been decided yet: it is neither granted nor denied. denied() is
    // therefore not the opposite of granted(), and code that needs a refusal must ask for
    // denied().
    QVERIFY(!access.granted());
    QVERIFY(!access.denied());
    access.setGranted(false);
    QVERIFY(access.denied());
    access.setGranted(true);
    QVERIFY(access.granted() && !access.denied());

    // Area id 0 means no area. The key is kept with a null value, while the getter turns that null
    // back into 0.
    access.setEnterAreaId(0);
    QVERIFY(access.contains(QStringLiteral("enter_area_id")));
    QVERIFY(access.value(QStringLiteral("enter_area_id")).isNull());
    QCOMPARE(access.enterAreaId(), 0);
    QCOMPARE(access.name(), QString());
    access.setEnterAreaId(10);
    QCOMPARE(access.name(), QStringLiteral("Z1 Parking"));
    // No subject 77 is added here. An unknown area gives an empty name and does not keep the text
    // found for area 10.
    access.setEnterAreaId(77);
    QCOMPARE(access.name(), QString());
    access.setCardCode(QString());
    QVERIFY(access.value(QStringLiteral("card_code")).isNull());
    // No subject has been set yet. Unlike name(), which is empty in that case, subjectName()
    // returns a visible placeholder.
    QCOMPARE(access.subjectName(), QStringLiteral("(NEPOZNAT SUBJEKAT)"));
    access.setSubjectId(10);
    QCOMPARE(access.subjectName(), QStringLiteral("Parking"));

    // The clock is fixed so that the elapsed time is exact. The access time lies 600 seconds back,
    // and setDuration(0) then stores the 600 seconds passed since it instead of 0; a duration of 5
    // is stored as given. The access time has to be set before the duration for this to work.
    SystemClock::setFixed(wednesday());
    access.setAccessTime(wednesday().addSecs(-600));
    access.setDuration(0);
    QCOMPARE(access.value(QStringLiteral("duration")).toLongLong(), 600);
    access.setDuration(5);
    QCOMPARE(access.value(QStringLiteral("duration")).toInt(), 5);

    access.setClockSource(3);
    access.setMessage(QStringLiteral("poruka"));
    // The JSON form carries the clock source but leaves the message out, although both are set on
    // the record.
    const QJsonObject json = access.toJsonObject();
    QCOMPARE(json.value(QStringLiteral("clock_source")).toInt(), 3);
    QVERIFY(!json.contains(QStringLiteral("message")));
}

// Takes the passages from the table through the model and the static loaders, then writes one back
// through the model's document id. The later steps reuse the rows loaded for document 50.
void TestAccessRecords::storedRows()
{
    ACCESS_INSTALLATION();
    QVERIFY(AccessFixture::seed());
    LogCapture log;
    log.setQuiet(true);
    // Puts a time of day on the fixture's Wednesday and formats it with
    // DocumentDatabase::written(), so both inserts below write their times in the same form.
    const auto at = [](const QTime &time) { return DocumentDatabase::written(wednesday(time)); };
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO document (id, type_id, status, issue_date) VALUES (50, 1, 'open', '%1'), "
        "(51, 1, 'open', '%1')").arg(at(QTime(8, 0)))));
    // Ana's (30) passages under document 50, Boris's (31) under none.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO access (id, document_id, subject_id, granted, remote_id, access_time) VALUES "
        "(9, 50, 30, 1, 1, '%1'), (4, 50, 30, 0, NULL, '%2'), (6, 50, 30, 1, 2, '%3'), (7, NULL, 31, 1, 3, '%4')")
                                       .arg(at(QTime(9, 0)), at(QTime(8, 0)), at(QTime(8, 30)), at(QTime(8, 40)))));

    AccessModel model;
    // Document 51 exists but has no passages, which gives an empty model. The same model is then
    // loaded for document 50 and must show that document's three rows.
    model.loadTable(51);
    QCOMPARE(model.rowCount(), 0);
    model.loadTable(50);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 9);
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 4);
    QCOMPARE(model.data(model.index(2, 0), Qt::EditRole).toInt(), 9);
    QVERIFY(!model.data(model.index(0, 2)).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    QCOMPARE(model.documentId(), 50);
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Učitavanje stavki za dokument")));

    // A row that lacks its time reads it from its row.
    Access partial;
    partial.setId(6);
    QCOMPARE(partial.accessTime().time(), QTime(8, 30));

    // The loaders hand the record over to the caller, hence the unique_ptr, and return null when
    // nothing matches, as for subject 99. Ana's passages 6 and 9 are granted and 4 is refused; 9
    // is the later of the two granted ones.
    std::unique_ptr<Access> last(AccessModel::loadLastGranted(30));
    QVERIFY(last);
    QCOMPARE(last->id(), 9);
    QVERIFY(!AccessModel::loadLastGranted(99));
    QCOMPARE(std::unique_ptr<Access>(AccessModel::loadLast())->id(), 9);
    // A passage counts as unsent while its remote_id is null, which holds for passage 4 alone.
    // Once the update gives it a remote id, there is nothing left to load.
    QCOMPARE(std::unique_ptr<Access>(AccessModel::loadLastUnsent())->id(), 4);
    QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE access SET remote_id = 4 WHERE id = 4")));
    QVERIFY(!AccessModel::loadLastUnsent());

    // A clock source travels, but never into the table.
    auto *access = static_cast<Access *>(model.rows.first());
    access->setClockSource(3);
    // The passage itself is not touched here. Changing the document on the model is enough for
    // dbSave() to write 51 into the passage's document_id.
    model.setDocumentId(51);
    QVERIFY(access->dbSave());
    // Reads the column with a query of its own, so the checks see what the table holds and not the
    // value kept in the record.
    const auto storedDocument = [] {
        return BazaTestDatabase::rows(QStringLiteral("SELECT document_id FROM access WHERE id = 4")).value(0).value(0);
    };
    QCOMPARE(storedDocument().toInt(), 51);
    QVERIFY(!Record::fields(QStringLiteral("access")).contains(QStringLiteral("clock_source")));
    // Document 0 is written as 0, not as none: SQLite stores it; the installed MariaDB
    // schema's key to the documents refuses it, as no document has that id.
    model.setDocumentId(0);
    const bool sqlite = BazaTestDatabase::isSqlite();
    QCOMPARE(access->dbSave(), sqlite);
    // A refused save leaves the row as it was, so MariaDB still holds the 51 written before.
    QCOMPARE(storedDocument().toInt(), sqlite ? 0 : 51);
}

// Stays are built in memory and added to the model. The names expected below are not set here: the
// stays carry ids alone, and the texts are looked up by those ids.
void TestAccessRecords::presenceModel()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    PresenceModel model;
    QSignalSpy edits(&model, &PresenceModel::editLocationsChanged);
    // The id is taken from the row count before the stay is added, so the stays are numbered 100,
    // 101 and 102 and match rows 0, 1 and 2.
    auto stay = [&model](int customer, int location, int company = 0) {
        auto *document = new Presence(&model);
        document->setId(100 + model.rowCount());
        document->setCustomerId(customer);
        document->setLocationId(location);
        document->setCompanyId(company);
        document->setStatus(QStringLiteral("open"));
        model.add(document);
        return document;
    };
    Document *ana = stay(30, 10);
    Document *vesna = stay(32, 11, 32);
    // Ana gets a second stay at the same location, this one with status "ok", to show how the
    // lookups below treat a stay that is not open.
    stay(30, 10)->setStatus(QStringLiteral("ok"));

    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("lokacija"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("zaposleni"));
    QVERIFY(!model.headerData(2, Qt::Vertical).isValid());
    // Both stays of customer 30 are in the model, and the open one is returned. occupied(10) does
    // not make that distinction: it counts the open and the "ok" stay and gives 2.
    QCOMPARE(model.customerPresence(30), ana);
    QCOMPARE(model.occupied(10), 2);

    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("100"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("10 Parking"));
    QCOMPARE(model.data(model.index(1, 5)).toString(), QStringLiteral("Vesna Vesic"));
    // Column 0 holds an integer flag: 0 as long as no edit locations are set, and 1 for this row
    // further down, once they are.
    QCOMPARE(model.data(model.index(0, 0)).type(), QVariant::Int);
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 0);
    QVERIFY(!model.data(model.index(9, 0)).isValid());

    // A location with properties shows its colour, as a star where this station edits.
    const auto iconKey = [&model](int row, int column) {
        return model.data(model.index(row, column), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    QCOMPARE(iconKey(0, 2), QIcon(QStringLiteral(":/color/box_red.png")).pixmap(16).toImage());
    model.setEditLocations(QStringLiteral("Z1,,Z9"));
    // Setting the same text again announces nothing, which is why the spy counts one signal for
    // two calls. The text is kept exactly as given, including the empty entry between the commas.
    model.setEditLocations(QStringLiteral("Z1,,Z9"));
    QCOMPARE(edits.count(), 1);
    QCOMPARE(model.editLocations(), QStringLiteral("Z1,,Z9"));
    QCOMPARE(iconKey(0, 2), QIcon(QStringLiteral(":/color/star_red.png")).pixmap(16).toImage());
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 1);
    // Row 1 is at location 11, which shows no icon. In the employee column the icon follows the
    // stay: row 0 was added without a company and has none, row 1 was given company 32 and has
    // one.
    QVERIFY(!model.data(model.index(1, 2), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(0, 5), Qt::DecorationRole).isValid());
    QVERIFY(model.data(model.index(1, 5), Qt::DecorationRole).isValid());

    // Driver, vehicle and trailer come from the document's values, also from JSON.
    vesna->insert(QStringLiteral("vehicle_id"), 777);
    // Vehicle 777 is not a known subject, so the cell is empty and does not show the bare id.
    QCOMPARE(model.data(model.index(1, 4)).toString(), QString());
    Presence fromJson;
    fromJson.loadJsonObject(
        QJsonObject { { "customer_id", 30 }, { "driver_id", 33 }, { "vehicle_id", 35 }, { "trailer_id", 777 } });
    QCOMPARE(fromJson.customerId(), 30);
    QCOMPARE(fromJson.driverName(), QStringLiteral("Goran Goric"));
    QCOMPARE(fromJson.vehicleCode(), QStringLiteral("E"));
    QCOMPARE(fromJson.vehicleName(), QStringLiteral("Eva Evic"));
    QCOMPARE(fromJson.trailerCode(), QString());
    // For an unknown trailer the code is an empty text, but trailer() itself is null, so a caller
    // must test it before use.
    QVERIFY(!fromJson.trailer());
}

// Each row gives the bounds, the starting count, one operation with its amount, and the count
// expected after it. The qint64 casts are needed because QtTest requires a value to have exactly
// the type of its column, and a plain literal is an int.
void TestAccessRecords::space_data()
{
    QTest::addColumn<qint64>("lower");
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qint64>("count");
    // Bounds 0 and 0 mean no limit, so 1 - 3 gives -2. With an upper bound of 10, the next row's 8
    // + 5 = 13 is cut to 10.
    QTest::newRow("unbounded exit below zero") << qint64(0) << qint64(0) << qint64(1) << "izlaz" << qint64(3) << qint64(-2);
    QTest::newRow("entry held at the upper bound") << qint64(0) << qint64(10) << qint64(8) << "ulaz" << qint64(5) << qint64(10);
    QTest::newRow("exit down to the lower bound") << qint64(0) << qint64(10) << qint64(4) << "izlaz" << qint64(4) << qint64(0);
    QTest::newRow("exit held at the lower bound") << qint64(2) << qint64(10) << qint64(4) << "izlaz" << qint64(5) << qint64(2);
    QTest::newRow("set above the upper bound") << qint64(0) << qint64(10) << qint64(0) << "set" << qint64(12) << qint64(10);
    // Setting a count does not stop at the lower bound as an exit does. With bounds 2 and 10, an
    // exit from 4 by 5 ends at 2, but setting -1 ends at 0.
    QTest::newRow("set below zero") << qint64(2) << qint64(10) << qint64(5) << "set" << qint64(-1) << qint64(0);
    QTest::newRow("set unbounded") << qint64(0) << qint64(0) << qint64(0) << "set" << qint64(-7) << qint64(-7);
    QTest::newRow("set the same count") << qint64(0) << qint64(10) << qint64(4) << "set" << qint64(4) << qint64(4);
}

void TestAccessRecords::space()
{
    QFETCH(qint64, lower);
    QFETCH(qint64, upper);
    QFETCH(qint64, start);
    QFETCH(QString, operation);
    QFETCH(qint64, n);
    QFETCH(qint64, count);
    Prostor space;
    QCOMPARE(space.id(), -1);
    QCOMPARE(space.name(), QStringLiteral("-"));
    space.postaviStanje(long(start));
    space.setBounds(lower, upper);
    // The spy is attached after the starting count and the bounds are in place, so it records the
    // tested operation alone.
    QSignalSpy announced(&space, &Prostor::novoStanje);
    if (operation == QLatin1String("ulaz"))
        space.onUlaz(long(n));
    else if (operation == QLatin1String("izlaz"))
        space.onIzlaz(long(n));
    else
        space.postaviStanje(long(n));
    QCOMPARE(space.count(), count);
    // One announcement is expected even when the count stays the same, as in the row that sets 4
    // over 4.
    QCOMPARE(announced.count(), 1);
    // The signal carries a long, which can be narrower than qint64 on some platforms, so it is
    // read as a long and then widened for the comparison.
    QCOMPARE(qint64(announced.at(0).at(0).value<long>()), count);
}

void TestAccessRecords::passage()
{
    // The passage announced at the end is stamped with the current time, so the clock is fixed to
    // make that time known.
    SystemClock::setFixed(wednesday());
    Punkt gate;
    Prostor inside;
    Prostor site;
    inside.dodajNadProstor(&site);
    site.dodajPodProstor(&inside);
    QVERIFY(inside.hasParent() && site.hasChild() && inside.parentSpace() == &site);
    QObject::connect(&gate, &Punkt::ulaz, &inside, &Prostor::onUlaz);
    QObject::connect(&gate, &Punkt::izlaz, &inside, &Prostor::onIzlaz);
    emit gate.ulaz(3);
    emit gate.izlaz(1);
    QCOMPARE(inside.count(), qint64(2));
    // The gate is connected to the inner space, where 3 in and 1 out leave 2. The enclosing space
    // stays at 0: nesting alone does not pass counts upwards.
    QCOMPARE(site.count(), qint64(0));

    QSignalSpy passages(&gate, SIGNAL(prolaz(long, long, QDateTime)));
    // Called by name and without arguments, it produces one signal carrying 1, 0 and the fixed
    // time.
    QVERIFY(QMetaObject::invokeMethod(&gate, "prolaz"));
    QCOMPARE(passages.count(), 1);
    QCOMPARE(passages.at(0).at(0).value<long>(), 1L);
    QCOMPARE(passages.at(0).at(1).value<long>(), 0L);
    QCOMPARE(passages.at(0).at(2).toDateTime(), wednesday());
}

// The macro supplies main() and the application object that the icon checks need. The moc include
// below it is required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAccessRecords)
#include "tst_accessrecords.moc"
