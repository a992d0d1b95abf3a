#pragma once

#include "access/control/accesscenter.h"
#include "access/control/accesssync.h"
#include "access/control/presencemodel.h"
#include "core/systemclock.h"
#include "documentdatabase.h"
#include "shippeddatabase.h"
#include "trade/documents/access.h"
#include "trade/documents/documentfactory.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

/// A small site for the access tests on the installation the program makes for a car
/// park (`prepareInstallation`): areas, a checkpoint, holders, a group and the "access",
/// "group", "capacity" and "ingress" relations between them, seeded alike into every test
/// database on top of the installation.
///
/// Areas: 10 Parking, 11 Hala, 12 Kancelarija (one place). Checkpoint 20 Rampa. Holders:
/// 30 Ana (Parking; Hala, repeat tolerated; Kancelarija), 31 Boris (status "aktivan"),
/// 32 Vesna (in group 40; Kancelarija over capacity), 33 Goran (checkpoint 20, disabled
/// tolerated), 34 Dara (a weekend window behind a leading word), 35 Eva (a window with
/// hours past 23). Group 40 Radnici enters Hala on weekdays 07:00-15:00. Choices 11 and
/// 13 of checkpoint 20 lead into Hala and Kancelarija.
namespace AccessFixture {

/// The car park's store, in whose series its stays are numbered, and the kind of document
/// its stays are written as: what the car park's configuration gives its access centre
/// ("storeId", "presenceTypeId").
constexpr int kStoreId = 2;
constexpr int kPresenceTypeId = 20;

/// What the site adds where no car park ships: SQLite has no car park scenario, so the
/// point of sale's database gets the car park's presence type on top, its row taken from
/// the car park scenario the program ships for MariaDB (a kind of its own, numbered in its
/// own series; 6 is the item list). False when that scenario no longer has the row.
inline bool addPresenceType()
{
    QFile file(QStringLiteral(":/sql/sql/QMYSQL/parking.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString script = QString::fromUtf8(file.readAll());
    // The column list of the scenario's document types, and the presence type's row in it.
    const QRegularExpression columns(QStringLiteral("INSERT INTO `document_type` (\\([^)]*\\)) VALUES"));
    const QRegularExpression row(QStringLiteral("^\\(%1, [^\\n]*\\)").arg(kPresenceTypeId),
                                 QRegularExpression::MultilineOption);
    const QRegularExpressionMatch header = columns.match(script);
    const QRegularExpressionMatch presence = row.match(script, header.capturedEnd());
    if (!header.hasMatch() || !presence.hasMatch())
        return false;
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO `document_type` %1 VALUES %2").arg(header.captured(1), presence.captured(0)));
}

/// Makes the database behind the manager the installation the access tests stand on: the
/// car park the program ships for MariaDB (`parking`: company 1, the park's store 2, the
/// presence type 20), and on SQLite, for which none ships, the point of sale (`pos`) with
/// the car park's presence type added (addPresenceType). False (logged) when it cannot be.
inline bool prepareInstallation()
{
    LogCapture quiet;
    quiet.setQuiet(true);
    if (Baza::dbType == QLatin1String("QSQLITE"))
        return ShippedDatabase::prepare(QStringLiteral("pos")) && addPresenceType();
    return ShippedDatabase::prepare(QStringLiteral("parking"));
}

/// Sets `centre` up as the car park's configuration sets its access centre: its stays are
/// of the presence type and numbered in the park's store.
inline void configure(AccessCenter &centre)
{
    centre.setStoreId(kStoreId);
    centre.setPresenceTypeId(kPresenceTypeId);
}

/// The site's subjects and relations, on top of the installation.
inline bool seed()
{
    const QStringList rows {
        "INSERT INTO subject (id, name, code, status, property) VALUES "
        "(10, 'Parking', 'Z1', 'active', '{\"color\": \"red\"}'), (11, 'Hala', 'Z2', 'active', NULL), "
        "(12, 'Kancelarija', 'Z3', 'active', NULL), (20, 'Rampa', 'K1', 'active', NULL), "
        "(30, 'Ana Anic', 'A', 'active', NULL), (31, 'Boris Boric', 'B', 'aktivan', NULL), "
        "(32, 'Vesna Vesic', 'V', 'active', NULL), (33, 'Goran Goric', 'G', 'active', NULL), "
        "(34, 'Dara Daric', 'D', 'active', NULL), (35, 'Eva Evic', 'E', 'active', NULL), "
        "(40, 'Radnici', 'R', 'active', NULL)",
        "INSERT INTO subject_graph (id, layer, parent_id, child_id, name, weight) VALUES "
        "(1, 'access', 10, 30, '', 0), (2, 'group', 40, 32, NULL, NULL), "
        "(3, 'access', 11, 40, '1111100 07:00 15:00', 0), (4, 'capacity', NULL, 12, NULL, 1), "
        "(5, 'access', 12, 30, NULL, 0), (6, 'access', 12, 32, NULL, 4), (7, 'access', 20, 33, NULL, 2), "
        "(8, 'access', 10, 34, 'Vikend 0000011 08:00 16:00', 0), (10, 'access', 11, 30, NULL, 1), "
        "(11, 'ingress', 11, 20, 'Hala', 0), (12, 'capacity', NULL, 11, NULL, 0), "
        "(13, 'ingress', 12, 20, 'Kancelarija', 0), (14, 'access', 10, 35, '1111111 25:00 26:00', 0)",
    };
    for (const QString &sql : rows) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
}

/// Loads the shared document models (the installation's types with the presence type
/// among them, its ways of paying) from a database of their own, made like every later
/// one; for a test program's initTestCase.
inline bool loadSharedModels()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!prepareInstallation() || !seed())
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    return DocumentTypeModel::instance()->map.contains(kPresenceTypeId) && PaymentTypeModel::instance()->rowCount() > 0;
}

/// Forgets the subjects and relations of an earlier database; the next use loads them.
inline void reloadModels()
{
    delete SubjectModel::one;
    SubjectModel::one = nullptr;
    delete SubjectGraphModel::one;
    SubjectGraphModel::one = nullptr;
    SubjectModel::instance();
    SubjectGraphModel::instance();
}

inline QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

/// The driver column with a single SQLite row, for tests whose subject is no SQL.
inline void sqliteOnly()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::newRow("sqlite") << TestDatabase::SQLite;
}

/// The driver column with a SQLite and a MariaDB row (skipped without a test server).
inline void bothDrivers()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::newRow("sqlite") << TestDatabase::SQLite;
    QTest::newRow("mariadb") << TestDatabase::MariaDB;
}

/// Wednesday, 16 December 2026, 10:00 local time.
inline QDateTime wednesday(const QTime &time = QTime(10, 0))
{
    return QDateTime(QDate(2026, 12, 16), time);
}

} // namespace AccessFixture

/// Base of the access test programs: the shared document models once, the real clock back
/// after every test, the MariaDB schema dropped at the end.
class AccessTestCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(AccessFixture::loadSharedModels()); }
    void cleanup() { SystemClock::reset(); }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
};

/// The access tests' installation of the row's "driver" behind the manager, as `db` and
/// `on`; skips a MariaDB row without a test server.
#define ACCESS_INSTALLATION()                                                                                          \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(AccessFixture::prepareInstallation())

/// The installation and the site on it, fresh subject models and a new centre `center`
/// configured as the car park configures its centre.
#define ACCESS_DATABASE()                                                                                              \
    ACCESS_INSTALLATION();                                                                                             \
    QVERIFY(AccessFixture::seed());                                                                                    \
    AccessFixture::reloadModels();                                                                                     \
    AccessCenter center;                                                                                               \
    AccessFixture::configure(center)
