// What the synchronised table model costs on a 100,000-row `item` table (SQLite, the
// program's schema): loading it into a model against a plain SELECT into a vector of
// QVariantMap, merging a 100,000-element server array of which 1% changed, and merging
// one in which nothing changed. The cost of an unchanged row is split into building its
// record from the JSON, set against decoding the same row into a plain QVariantMap, and
// the merge proper that compares and installs it. Each measured step runs in a process of
// its own, so its peak memory is its own: the figure is the peak resident size during the
// step minus the size before it. Debug lines are switched off, as a program logging at
// info level runs. The table is that of the database the program makes (ShippedDatabase,
// the `pos` scenario), which ships no items. Prints the figures; not a test.
#include "benchsetup.h"
#include "shippeddatabase.h"
#include "db/synctabletemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlQuery>

#include <cstdio>
#include <vector>

namespace {
const int kRows = BenchSetup::sized(100000, 1000);
constexpr int kChangedEvery = 100;

class ItemRow : public Record
{
public:
    ItemRow() { table = QStringLiteral("item"); }
};

class ItemRows : public SyncTableTemplate<ItemRow>
{
public:
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }
    bool load()
    {
        QList<ItemRow *> rows;
        if (!selectRows(QStringLiteral("SELECT * FROM item"), rows))
            return false;
        setMap(byId(rows));
        return true;
    }
    void update(QJsonArray data, bool replace) override { mergeMap(jsonRecords(data), replace); }
    /// The records `update` builds from the server's rows, without merging them.
    static QMap<int, Record *> parse(const QJsonArray &data) { return jsonRecords(data); }
};

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The peak resident size starts again from the current one (Linux 4.0 and later).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void openDatabase(const QString &file)
{
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    // Every commit reaching the disk would swamp what the model itself costs.
    BazaTestDatabase::exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // The program reads every table's columns and types at start-up.
    Record::loadDbInfo();
}

bool fill(const QString &file)
{
    if (!ShippedDatabase::prepare(QStringLiteral("pos"))) {
        std::fprintf(stderr, "cannot make the database\n");
        return false;
    }
    openDatabase(file);
    QSqlDatabase db = BazaTestDatabase::connection();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO item (id, type_id, collection_id, tax_id, code, bar_code, part_number, name, description, "
        "measure, price, version, discount_id, fiscal_id, fiscal_name, warranty, status_id) "
        "VALUES (?, 1, ?, 1, ?, ?, ?, ?, ?, 'kom', ?, 1, NULL, ?, ?, '24 mjeseca', 1)"));
    for (int i = 1; i <= kRows; ++i) {
        insert.addBindValue(i);
        insert.addBindValue(i % 50 + 1);
        insert.addBindValue(QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("389%1").arg(i, 10, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("PN-%1").arg(i));
        insert.addBindValue(QStringLiteral("Artikal broj %1").arg(i));
        insert.addBindValue(QStringLiteral("Opis artikla %1 za prodaju na kasi").arg(i));
        insert.addBindValue(1.25 * (i % 400));
        insert.addBindValue(i % 5);
        insert.addBindValue(QStringLiteral("Artikal %1").arg(i));
        if (!insert.exec()) {
            std::fprintf(stderr, "cannot fill item: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// The server's view of the table: every row as JSON, the name of every `changedEvery`th
// row changed (none when 0).
QJsonArray serverRows(const ItemRows &model, int changedEvery)
{
    QJsonArray rows;
    for (Record *record : model.rows) {
        QJsonObject row = record->toJsonObject();
        if (changedEvery && record->id() % changedEvery == 0)
            row.insert(QStringLiteral("name"), row.value(QStringLiteral("name")).toString() + QStringLiteral(" *"));
        rows.append(row);
    }
    return rows;
}

// One step, in this process: prints "<milliseconds> <peak kB above the start>".
int runStep(const QString &step, const QString &file)
{
    openDatabase(file);
    ItemRows model;
    QJsonArray rows;
    if (step.startsWith(QLatin1String("merge")) || step == QLatin1String("parse") || step == QLatin1String("plain-json")) {
        if (!model.load())
            return 1;
        rows = serverRows(model, step == QLatin1String("merge-changed") ? kChangedEvery : 0);
    }
    std::vector<QVariantMap> plain;
    QMap<int, Record *> parsed;
    const qint64 before = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    if (step == QLatin1String("plain")) {
        QSqlQuery query(BazaTestDatabase::connection());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM item"));
        while (query.next()) {
            const QSqlRecord record = query.record();
            QVariantMap row;
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.isNull(i) ? QVariant() : record.value(i));
            plain.push_back(row);
        }
    } else if (step == QLatin1String("plain-json")) {
        plain.reserve(size_t(rows.size()));
        for (const QJsonValue &row : qAsConst(rows))
            plain.push_back(row.toObject().toVariantMap());
    } else if (step == QLatin1String("load")) {
        model.load();
    } else if (step == QLatin1String("parse")) {
        parsed = ItemRows::parse(rows);
    } else {
        model.update(rows, false);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const qint64 peak = statusKb("VmHWM:") - before;
    int held = step.startsWith(QLatin1String("plain")) ? int(plain.size()) : model.rowCount();
    if (step == QLatin1String("parse")) {
        held = parsed.size();
        qDeleteAll(parsed);
    }
    std::printf("%.1f %lld %d %d\n", ms, peak, held, model.errorCount);
    return 0;
}

struct Figures
{
    double ms = 0;
    qint64 peakKb = 0;
    int rows = 0;
};

Figures measure(const QString &step, const QString &file)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--step"), step, file });
    process.waitForFinished(-1);
    const QList<QByteArray> out = process.readAllStandardOutput().trimmed().split(' ');
    Figures f;
    if (out.size() == 4) {
        f.ms = out.at(0).toDouble();
        f.peakKb = out.at(1).toLongLong();
        f.rows = out.at(2).toInt();
        if (out.at(3).toInt() != 0)
            BenchSetup::fail("%s: %d rows failed to write", qPrintable(step), out.at(3).toInt());
    } else {
        BenchSetup::fail("%s failed: %s", qPrintable(step), process.readAllStandardError().constData());
    }
    return f;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--step"))
        return runStep(args.at(2), args.at(3));

    TestDatabase db(TestDatabase::SQLite);
    QString file = db.name();
    {
        BazaTestDatabase on(db);
        if (!fill(file))
            return 1;
    }

    const Figures plain = measure(QStringLiteral("plain"), file);
    const Figures load = measure(QStringLiteral("load"), file);
    const Figures same = measure(QStringLiteral("merge-same"), file);
    const Figures parse = measure(QStringLiteral("parse"), file);
    const Figures plainJson = measure(QStringLiteral("plain-json"), file);
    const Figures changed = measure(QStringLiteral("merge-changed"), file);

    std::printf("item table, %d rows, SQLite\n", kRows);
    std::printf("%-34s %10s %12s\n", "", "time ms", "peak MB");
    auto line = [](const char *what, const Figures &f) {
        std::printf("%-34s %10.1f %12.1f\n", what, f.ms, f.peakKb / 1024.0);
    };
    line("plain SELECT into QVariantMap", plain);
    line("model load", load);
    line("merge, nothing changed", same);
    line("merge, 1% changed (1000 updates)", changed);
    std::printf("load / plain: time %.2fx, memory %.2fx (target time <= 2x)\n", load.ms / plain.ms,
                double(load.peakKb) / double(qMax<qint64>(1, plain.peakKb)));
    const double perRow = same.ms * 1000.0 / kRows;
    const double building = parse.ms * 1000.0 / kRows;
    std::printf("an unchanged row: %.2f us in all; building its record from the JSON %.2f us, the merge proper "
                "(compare, keep, install) %.2f us (target <= 10 us)\n",
                perRow, building, perRow - building);
    std::printf("for comparison, the server rows into plain QVariantMaps (QJsonObject::toVariantMap): %.2f us a row, "
                "so building a record costs %.2fx that\n",
                plainJson.ms * 1000.0 / kRows, parse.ms / qMax(0.001, plainJson.ms));
    std::printf("merge 1%% changed / plain: time %.2fx, memory %.2fx\n", changed.ms / plain.ms,
                double(changed.peakKb) / double(qMax<qint64>(1, plain.peakKb)));
    if (plain.rows != kRows || load.rows != kRows || same.rows != kRows || changed.rows != kRows)
        BenchSetup::fail("row counts differ: %d %d %d %d", plain.rows, load.rows, same.rows, changed.rows);
    return BenchSetup::exitStatus();
}
