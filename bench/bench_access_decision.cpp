// What one access decision costs on a site of realistic size, on SQLite and (when the test
// MariaDB server of scripts/test.sh is configured) on MariaDB: 100,000 holders with a card
// each, 1,000,000 access rows, 100,000 group memberships, a few thousand windowed
// permissions, capacity rows and 5,000 open presence documents. After loading (times
// printed), 10,000 decisions (grants, denials, exits) are timed twice: the decision before
// it writes its rows, and the whole decision. In the same run the plain limits: a prepared
// indexed SELECT of the holder's last granted row plus hash lookups of holder and
// permissions, and the same writes as plain prepared statements. Debug and info lines are
// switched off. Prints the figures; not a test.
#include "access/control/accesscenter.h"
#include "access/control/presencemodel.h"
#include "accessfixture.h"
#include "benchsetup.h"
#include "core/activemask.h"
#include "core/systemclock.h"
#include "trade/documents/access.h"
#include "trade/documents/accessmodel.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
/// BENCH_SCALE=n divides the site and the number of decisions by n (a run under callgrind);
/// the smallest size is a thousandth of it.
int scaled(int full)
{
    // An unset or non-numeric BENCH_SCALE reads as 0, so qMax falls back to sized()'s divisor. The
    // division is integral: a divisor of 1000 leaves 3 permitted holders and 5 open stays.
    return full / qMax(BenchSetup::sized(1, 1000), qEnvironmentVariableIntValue("BENCH_SCALE"));
}

const int kHolders = scaled(100000);
// Areas, ramp, groups and holders share the subject table, so their id ranges must not overlap:
// areas 10 to 19, the ramp 20, groups 500 to 549, holders from 1000 (up to 100999 at full size).
constexpr int kFirstHolder = 1000;
const int kAccessRows = scaled(1000000);
const int kOpenStays = scaled(5000);
const int kDecisions = scaled(10000);
constexpr int kAreas = 10;
constexpr int kFirstArea = 10;
constexpr int kGroups = 50;
constexpr int kFirstGroup = 500;
// The first 3,000 holders get a window of their own, and request() draws its entries and exits
// from them. The number stays below kOpenStays, so each of them starts with an open stay.
const int kPermitted = scaled(3000);

int areaOf(int holder) { return kFirstArea + holder % kAreas; }

/// Runs `rows` INSERT value groups through one statement per batch of 1,000.
bool insertRows(const QString &head, int count, const std::function<QString(int)> &row)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    // One transaction spans the batches of a call, so a failed batch takes the earlier ones with
    // it; rows of previous insertRows() calls are already committed. 2,500 rows make statements of
    // 1,000, 1,000 and 500; a count of 0 runs none.
    db.transaction();
    for (int start = 0; start < count; start += 1000) {
        QStringList values;
        for (int i = start; i < qMin(count, start + 1000); ++i)
            values << row(i);
        QSqlQuery query(db);
        if (!query.exec(head + values.join(QLatin1Char(',')))) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(query.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool seedSite()
{
    const QString active = QString::number(ActiveMask::value());
    // The && chain stops at the first failed insert, and subjects go in before the rows that name
    // them. The eleventh row is the ramp, id 20, which the requests use as checkpoint.
    return insertRows("INSERT INTO subject (id, name, code, status) VALUES ", kAreas + 1,
                      [](int i) {
                          return i < kAreas ? QStringLiteral("(%1, 'Zona %1', 'Z%1', 'active')").arg(kFirstArea + i)
                                            : QStringLiteral("(20, 'Rampa', 'K', 'active')");
                      })
        && insertRows("INSERT INTO subject (id, name, code, status) VALUES ", kGroups,
                      [](int i) { return QStringLiteral("(%1, 'Grupa %1', 'G%1', 'active')").arg(kFirstGroup + i); })
        && insertRows("INSERT INTO subject (id, name, code, status) VALUES ", kHolders,
                      [](int i) {
                          return QStringLiteral("(%1, 'Osoba %1', 'O%1', 'active')").arg(kFirstHolder + i);
                      })
        && insertRows("INSERT INTO card (id, code, type, subject_id) VALUES ", kHolders,
                      [](int i) { return QStringLiteral("(%1, 'C%1', 'mifare', %1)").arg(kFirstHolder + i); })
        // Every holder in a group; groups enter two areas on weekdays, a few thousand holders
        // have a window of their own, five areas have a capacity.
        && insertRows("INSERT INTO subject_graph (layer, parent_id, child_id, name, weight) VALUES ", kHolders,
                      [](int i) {
                          return QStringLiteral("('group', %1, %2, NULL, NULL)")
                              .arg(kFirstGroup + i % kGroups)
                              .arg(kFirstHolder + i);
                      })
        && insertRows("INSERT INTO subject_graph (layer, parent_id, child_id, name, weight) VALUES ", kGroups * 2,
                      [](int i) {
                          // Two rows per group: i / 2 picks the group, i % 10 the area. Group 503
                          // comes from i = 6 and 7 and so enters areas 16 and 17.
                          return QStringLiteral("('access', %1, %2, '1111100 06:00 22:00', 0)")
                              .arg(kFirstArea + i % kAreas)
                              .arg(kFirstGroup + i / 2);
                      })
        && insertRows("INSERT INTO subject_graph (layer, parent_id, child_id, name, weight) VALUES ", kPermitted,
                      [](int i) {
                          const int holder = kFirstHolder + i;
                          return QStringLiteral("('access', %1, %2, '1111111 00:00 24:00', 1)").arg(areaOf(holder)).arg(holder);
                      })
        && insertRows("INSERT INTO subject_graph (layer, parent_id, child_id, name, weight) VALUES ", 5,
                      [](int i) { return QStringLiteral("('capacity', NULL, %1, NULL, 100000)").arg(kFirstArea + i); })
        && insertRows("INSERT INTO document (id, type_id, type, customer_id, location_id, status, active, issue_date) "
                      "VALUES ",
                      kOpenStays,
                      [active](int i) {
                          // Document i + 1 belongs to holder 1000 + i; the access rows below rely
                          // on this pairing when they attach their first kOpenStays rows to these
                          // documents.
                          const int holder = kFirstHolder + i;
                          return QStringLiteral("(%1, %2, 'access', %3, %4, 'open', %5, '2026-12-16 07:00:00')")
                              .arg(i + 1)
                              .arg(AccessFixture::kPresenceTypeId)
                              .arg(holder)
                              .arg(areaOf(holder))
                              .arg(active);
                      })
        && insertRows("INSERT INTO access (subject_id, document_id, enter_area_id, granted, remote_id, access_time) "
                      "VALUES ",
                      kAccessRows, [](int i) {
                          // Walks round the holders, ten rows each at full size, so one holder's
                          // rows lie 100,000 apart instead of together: row 100,003 is holder 1003
                          // again.
                          const int holder = kFirstHolder + i % kHolders;
                          const int document = i < kOpenStays ? i + 1 : 0;
                          return QStringLiteral("(%1, %2, %3, %4, %5, '2026-12-16 07:00:00')")
                              .arg(holder)
                              .arg(document ? QString::number(document) : QStringLiteral("NULL"))
                              .arg(areaOf(holder))
                              .arg(i % 7 == 0 ? 0 : 1)
                              .arg(i);
                      });
}

struct Figures
{
    std::vector<qint64> ns;
    void add(qint64 value) { ns.push_back(value); }
    double at(double q)
    {
        std::sort(ns.begin(), ns.end());
        // The index is truncated: 10,000 samples give index 4999 for the median and 9899 for p99.
        // No samples give 0, and the division turns nanoseconds into microseconds.
        return ns.empty() ? 0 : ns[size_t(q * double(ns.size() - 1))] / 1000.0;
    }
    void print(const char *what) { std::printf("  %-46s median %8.1f us   p99 %8.1f us\n", what, at(0.5), at(0.99)); }
};

/// The request of decision `i`: grants and moves of holders with a window, refusals of
/// unknown holders and of holders without one, exits of holders inside.
QJsonObject request(int i)
{
    // The result depends on i alone, so the centre and plainLimits() face the same sequence. Of
    // ten requests six are entries, one names an unknown holder, one a holder without a window,
    // and two are exits.
    const int kind = i % 10;
    // 7919 shares no factor with 3,000, so at full size 3,000 consecutive values of i reach every
    // permitted holder once, in scattered order: i = 1 gives 1000 + 1919 = 2919. Cards were seeded
    // with their holder's id, so the number also serves as card_id.
    const int holder = kFirstHolder + (i * 7919) % kPermitted;
    if (kind < 6)
        return { { "subject_id", holder }, { "card_id", holder }, { "card_code", QStringLiteral("C%1").arg(holder) },
                 { "checkpoint_id", 20 }, { "enter_area_id", areaOf(holder + (kind % 2)) } };
    // Kind 6 starts at 900006, above the highest seeded id. Kind 7 at full size begins with holder
    // 54007, who has no window of his own and whose group 507 has areas 14 and 15, not the area 10
    // asked for.
    if (kind < 8)
        return { { "subject_id", kind == 6 ? 900000 + i : kFirstHolder + kPermitted + kHolders / 2 + i % 1000 },
                 { "card_code", QStringLiteral("X%1").arg(i) },
                 { "enter_area_id", kFirstArea } };
    return { { "subject_id", holder }, { "leave_area_id", areaOf(holder) }, { "checkpoint_id", 20 } };
}

void plainLimits(Figures &lookup, Figures &writes)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    QHash<int, QVariantMap> holders;
    for (Record *subject : qAsConst(SubjectModel::instance()->rows))
        holders.insert(subject->id(), { { "status", subject->value("status") } });
    QHash<int, QVector<int>> permissions;
    for (Record *relation : qAsConst(SubjectGraphModel::instance()->rows)) {
        if (relation->value("layer").toString() == QLatin1String("access"))
            permissions[relation->value("child_id").toInt()].append(relation->id());
    }
    QSqlQuery last(db);
    last.prepare("SELECT * FROM access WHERE subject_id = ? AND granted <> 0 ORDER BY id DESC LIMIT 1");
    QSqlQuery insert(db);
    insert.prepare("INSERT INTO access (subject_id, document_id, checkpoint_id, enter_area_id, leave_area_id, "
                   "access_time, granted, card_type, card_code, card_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery move(db);
    move.prepare("UPDATE document SET location_id = ? WHERE id = ?");
    QSqlQuery duration(db);
    duration.prepare("UPDATE access SET duration = ? WHERE id = ?");
    QElapsedTimer timer;
    for (int i = 0; i < kDecisions; ++i) {
        const QJsonObject asked = request(i);
        const int holder = asked.value("subject_id").toInt();
        timer.start();
        // After exec() Qt starts positional binding again at the first placeholder, so
        // addBindValue() can refill the same prepared query on each round.
        last.addBindValue(holder);
        last.exec();
        const bool found = last.next();
        const QVariantMap subject = holders.value(holder);
        const QVector<int> granted = permissions.value(holder);
        lookup.add(timer.nsecsElapsed());
        Q_UNUSED(found);
        Q_UNUSED(subject);
        Q_UNUSED(granted);

        timer.start();
        // Binding counts as part of the write time. The document id cycles through the seeded
        // stays, and the null QVariant fills leave_area_id.
        for (const QVariant &value : QVariantList { holder, (i % kOpenStays) + 1, 20, asked.value("enter_area_id").toInt(),
                                                    QVariant(), SystemClock::now(), 1, "mifare", "C", holder })
            insert.addBindValue(value);
        insert.exec();
        move.addBindValue(asked.value("enter_area_id").toInt());
        move.addBindValue((i % kOpenStays) + 1);
        move.exec();
        duration.addBindValue(60);
        duration.addBindValue(insert.lastInsertId());
        duration.exec();
        writes.add(timer.nsecsElapsed());
    }
}

void run(TestDatabase::Driver driver)
{
    TestDatabase database(driver);
    if (!database.isValid()) {
        std::printf("%s: %s\n", driver == TestDatabase::SQLite ? "SQLite" : "MariaDB", qPrintable(database.unavailableReason()));
        // A MariaDB that is not configured is merely skipped; an unusable SQLite, or an unusable
        // server that was configured, is a failure.
        if (driver == TestDatabase::SQLite || TestDatabase::mariaDbConfigured())
            BenchSetup::fail("no database");
        return;
    }
    BazaTestDatabase on(database);
    QElapsedTimer timer;
    timer.start();
    // The car park's installation: its presence type is what the stays are written as.
    if (!AccessFixture::prepareInstallation() || !seedSite()) {
        BenchSetup::fail("seeding failed");
        return;
    }
    std::printf("%s\n  seeding the site: %lld ms\n", driver == TestDatabase::SQLite ? "SQLite" : "MariaDB",
                timer.restart());
    // The models may have been filled before this site was seeded, so they are dropped here and
    // the instance() calls below are timed as the load.
    delete SubjectModel::one;
    SubjectModel::one = nullptr;
    delete SubjectGraphModel::one;
    SubjectGraphModel::one = nullptr;
    SubjectModel::instance();
    std::printf("  loading %d subjects: %lld ms\n", SubjectModel::instance()->rowCount(), timer.restart());
    SubjectGraphModel::instance();
    std::printf("  loading %d relations: %lld ms\n", SubjectGraphModel::instance()->rowCount(), timer.restart());
    {
        // This block ends the centre's life before the models are deleted further down.
        AccessCenter center;
        AccessFixture::configure(center);
        std::printf("  the centre with %d open stays: %lld ms\n", center.presenceModel()->rowCount(), timer.restart());
        // 16 December 2026 is a Wednesday, and 10:00 lies inside the groups' weekday window of
        // 06:00 to 22:00 and after the seeded stays of 07:00. With the clock fixed, the outcome
        // does not depend on the day of the run.
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        Figures deciding;
        Figures whole;
        Figures wholeGranted;
        int grants = 0;
        QElapsedTimer one;
        for (int i = 0; i < kDecisions; ++i) {
            one.start();
            Access *record = center.accessRequest(request(i));
            // Taken before the bookkeeping, so that is not timed. lastDecisionNsecs() speaks of
            // the latest request and has to be read before the next one.
            const qint64 elapsed = one.nsecsElapsed();
            whole.add(elapsed);
            deciding.add(center.lastDecisionNsecs());
            if (record->granted()) {
                wholeGranted.add(elapsed);
                ++grants;
            }
            SystemClock::advance(1000);
            // Queued events run after every fiftieth decision, outside `one` but inside `timer`:
            // the total printed below includes them, the figures per decision do not.
            if (i % 50 == 49)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        std::printf("  %d decisions, %d granted: %lld ms\n", kDecisions, grants, timer.restart());
        if (grants == 0)
            BenchSetup::fail("no decision was granted");
        // Where the decision's own time goes: the permission check; and what reading the
        // holder's last granted area from the table would cost (the centre keeps the areas
        // of the holders inside in memory and asks the table only for one it does not know).
        Figures lastGranted;
        Figures permissions;
        // Steps of ten keep i % 10 at zero, so the samples are entries of holders with a window
        // into their own area; i = 10 is holder 2190 asking for area 10.
        for (int i = 0; i < kDecisions; i += 10) {
            const QJsonObject asked = request(i);
            const int holder = asked.value("subject_id").toInt();
            one.start();
            // This check falls inside the timed span; a holder who is not present gives no sample.
            if (center.presenceModel()->customerPresence(holder)) {
                bool found = false;
                AccessModel::lastGrantedArea(holder, &found);
                lastGranted.add(one.nsecsElapsed());
            }
            Access prepared;
            prepared.setSubjectId(asked.value("subject_id").toInt());
            prepared.setEnterAreaId(asked.value("enter_area_id").toInt());
            prepared.setCheckpointId(20);
            prepared.insert(QStringLiteral("requirements"), 0);
            one.start();
            center.checkAccess(&prepared);
            permissions.add(one.nsecsElapsed());
        }
        Figures lookup;
        Figures writes;
        // plainLimits() writes to the access and document tables directly, past the centre, so it
        // comes after the last measurement that uses the centre.
        plainLimits(lookup, writes);
        deciding.print("decision without its writes");
        lastGranted.print("  the last granted area read from the table");
        permissions.print("  of it: the permission check");
        lookup.print("plain: indexed SELECT + hash lookups");
        whole.print("whole decision");
        wholeGranted.print("  of it: the granted ones (the stay written)");
        writes.print("plain: the same writes, prepared");
        std::printf("  ratios: without writes / plain lookup %.2f (median), whole / plain writes %.2f (median)\n",
                    deciding.at(0.5) / lookup.at(0.5), whole.at(0.5) / writes.at(0.5));
    }
    // The clock and the models are static and would otherwise carry over into the next driver's
    // run.
    SystemClock::reset();
    delete SubjectModel::one;
    SubjectModel::one = nullptr;
    delete SubjectGraphModel::one;
    SubjectGraphModel::one = nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // The filter still lets warnings and errors through; this handler drops those too. Output
    // through printf is not affected.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (!AccessFixture::loadSharedModels()) {
        std::fprintf(stderr, "the shared models did not load\n");
        return 1;
    }
    // BENCH_DRIVER=sqlite or mariadb runs one of the two.
    const QByteArray only = qgetenv("BENCH_DRIVER");
    // An unset variable reads as empty and differs from both names, so both drivers run, as they
    // do for any other value.
    if (only != "mariadb")
        run(TestDatabase::SQLite);
    if (only != "sqlite")
        run(TestDatabase::MariaDB);
    SyncTables::dropMysqlSchema();
    return BenchSetup::exitStatus();
}
