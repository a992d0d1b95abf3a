#include "pos/sales/itemcardmodel.h"

#include "db/sqlperiod.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QPair>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>

namespace {
const int kColumns = 7;
// The widest room between two ids of the period that the pages walk through.
constexpr qint64 kWidestGap = 2 * ItemCardModel::pageSize;

bool onSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

// The period on the document's date. SQLite compares its stored texts as moments, through
// a function no index serves: a plain text range a day wider on each side than any stored
// form can stray lets the date index pick the period's documents first.
QString periodCondition(const QSqlDatabase &db)
{
    const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
    QString condition = QStringLiteral("%1 >= %2 AND %1 < %3")
                            .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":minDate")),
                                 SqlPeriod::comparable(db, QStringLiteral(":maxDate")));
    if (onSqlite(db))
        condition += QStringLiteral(" AND d.issue_date >= :minDay AND d.issue_date < :maxDay");
    return condition;
}
} // namespace

ItemCardModel::ItemCardModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ItemCardModel::boundsStatement(const QSqlDatabase &db, bool everyId)
{
    // The ids may span a little more than the period: the pages judge each document exactly.
    // On SQLite the text range alone, without a moment computed for every entry of a year.
    const QString read
        = everyId ? QStringLiteral("SELECT d.id") : QStringLiteral("SELECT MIN(d.id), MAX(d.id), COUNT(*)");
    if (onSqlite(db))
        return read + QStringLiteral(" FROM document d WHERE d.issue_date >= :minDay AND d.issue_date < :maxDay");
    return read + QStringLiteral(" FROM document d WHERE ") + periodCondition(db);
}

QString ItemCardModel::pageStatement(const QSqlDatabase &db, bool oneItem)
{
    // The page is read in the order of an index, so that it stops after its rows instead of
    // sorting the whole period: one item's lines through their index by item and document,
    // every line through the lines' index by document. The join's order is fixed, as the
    // planners otherwise start from the item or from the document's status. SQLite's index
    // by document runs the other way round than the lines' ids: there the documents lead,
    // in the order of their key, and their lines follow.
    const bool documentsLead = onSqlite(db) && !oneItem;
    const QString sources = documentsLead ? QStringLiteral("document d CROSS JOIN document_item di")
        : onSqlite(db)                    ? QStringLiteral("document_item di CROSS JOIN document d")
                                          : QStringLiteral("document_item di STRAIGHT_JOIN document d");
    const QString key = documentsLead ? QStringLiteral("d.id") : QStringLiteral("di.document_id");
    // A line's discount is a positive reduction of its amount.
    return QStringLiteral(
               "SELECT d.id as id, d.issue_date as `datum dokumenta`, i.code as sifra, di.description as `artikal`, "
               "d.description as `opis dokumenta`, di.quantity as `kolicina`, (di.quantity * di.price - "
               "COALESCE(di.discount, 0)) as `iznos`, di.id as line FROM %1 ON d.id = di.document_id %6 item i ON "
               "i.id = di.item_id WHERE %2%3 >= :afterDocument AND %3 <= :lastDocument AND (%3 > :afterDocument "
               "OR di.id > :afterLine) AND %4 AND ((d.supplier_id = :home) OR (d.customer_id = :home) OR (:home = "
               "0)) AND di.quantity <> 0 AND d.status = 'ok' ORDER BY %3, di.id LIMIT %5")
        .arg(sources, oneItem ? QStringLiteral("di.item_id = :item AND ") : QString(), key, periodCondition(db))
        .arg(pageSize)
        .arg(onSqlite(db) ? QStringLiteral("CROSS JOIN") : QStringLiteral("STRAIGHT_JOIN"));
}

void ItemCardModel::bindPeriod(QSqlQuery &query) const
{
    const QSqlDriver *driver = query.driver();
    query.bindValue(QStringLiteral(":minDate"), SqlPeriod::boundValue(driver, m_from));
    query.bindValue(QStringLiteral(":maxDate"), SqlPeriod::boundValue(driver, m_to));
    if (onSqlite(m_db)) {
        query.bindValue(QStringLiteral(":minDay"), m_from.toLocalTime().date().addDays(-1).toString(Qt::ISODate));
        query.bindValue(QStringLiteral(":maxDay"), m_to.toLocalTime().date().addDays(2).toString(Qt::ISODate));
    }
}

bool ItemCardModel::load(const QSqlDatabase &db, int storeId, int itemId, const QDateTime &from, const QDateTime &to)
{
    beginResetModel();
    m_db = db;
    m_storeId = storeId;
    m_itemId = itemId;
    m_from = from;
    m_to = to;
    m_rows.clear();
    m_more = false;
    bool ok = true;
    if (m_headers.isEmpty()) {
        m_headers = QStringList { QStringLiteral("id"),           QStringLiteral("datum dokumenta"),
                                  QStringLiteral("sifra"),        QStringLiteral("artikal"),
                                  QStringLiteral("opis dokumenta"), QStringLiteral("kolicina"),
                                  QStringLiteral("iznos") };
    }
    m_runs.clear();
    SqlQuery bounds(db);
    bounds.prepare(boundsStatement(db, false));
    bindPeriod(bounds);
    if (!bounds.exec() || !bounds.next()) {
        qWarning() << "Greska ucitavanja kartice artikla" << bounds.lastError().text();
        ok = false;
    } else if (!bounds.isNull(0)) {
        const qint64 first = bounds.value(0).toLongLong();
        const qint64 last = bounds.value(1).toLongLong();
        // Ids do not follow the dates: a document written later for a past day. When the
        // period's ids leave wide room between them, the pages walk the runs they form
        // instead of the item's history between the first and the last.
        if (last - first + 1 <= 2 * bounds.value(2).toLongLong() + kWidestGap) {
            m_runs.append({ first, last });
        } else {
            SqlQuery ids(db);
            ids.prepare(boundsStatement(db, true));
            bindPeriod(ids);
            if (ids.exec()) {
                QVector<qint64> read;
                while (ids.next())
                    read << ids.value(0).toLongLong();
                m_runs = runsOf(std::move(read));
            } else {
                qWarning() << "Greska ucitavanja kartice artikla" << ids.lastError().text();
                ok = false;
            }
        }
        if (!m_runs.isEmpty()) {
            startRun();
            m_more = true;
            ok = readPage(&m_rows);
        }
    }
    endResetModel();
    return ok;
}

QVector<QPair<qint64, qint64>> ItemCardModel::runsOf(QVector<qint64> ids)
{
    // A gap wider than kWidestGap between two ids of the period ends a run: walking it would
    // read the lines of documents of other days, of the item's history since.
    std::sort(ids.begin(), ids.end());
    QVector<QPair<qint64, qint64>> runs;
    for (const qint64 id : qAsConst(ids)) {
        if (!runs.isEmpty() && id - runs.last().second <= kWidestGap)
            runs.last().second = id;
        else
            runs.append({ id, id });
    }
    return runs;
}

void ItemCardModel::startRun()
{
    const QPair<qint64, qint64> run = m_runs.takeFirst();
    m_afterDocument = run.first;
    m_lastDocument = run.second;
    m_afterLine = -1;
}

bool ItemCardModel::readPage(QVector<QVariantList> *rows)
{
    int read = 0;
    for (;;) {
        if (!readRun(rows, pageSize - read, &read))
            return false;
        if (read == pageSize || m_runs.isEmpty())
            break;
        startRun();
    }
    m_more = read == pageSize;
    return true;
}

bool ItemCardModel::readRun(QVector<QVariantList> *rows, int wanted, int *read)
{
    SqlQuery page(m_db);
    page.prepare(pageStatement(m_db, m_itemId != 0));
    bindPeriod(page);
    page.bindValue(QStringLiteral(":afterDocument"), m_afterDocument);
    page.bindValue(QStringLiteral(":afterLine"), m_afterLine);
    page.bindValue(QStringLiteral(":lastDocument"), m_lastDocument);
    page.bindValue(QStringLiteral(":home"), m_storeId);
    if (m_itemId)
        page.bindValue(QStringLiteral(":item"), m_itemId);
    if (!page.exec()) {
        qWarning() << "Greska ucitavanja kartice artikla" << page.lastError().text();
        m_more = false;
        return false;
    }
    int inRun = 0;
    while (inRun < wanted && page.next()) {
        QVariantList row;
        row.reserve(kColumns);
        for (int c = 0; c < kColumns; ++c)
            row << page.value(c);
        *rows << row;
        m_afterDocument = page.value(0).toLongLong();
        m_afterLine = page.value(kColumns).toLongLong();
        ++inRun;
    }
    *read += inRun;
    // A run that gave less than its page is done.
    if (inRun < wanted)
        m_afterDocument = m_lastDocument + 1;
    return true;
}

int ItemCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ItemCardModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant ItemCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_rows.at(index.row()).value(index.column());
}

QVariant ItemCardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ItemCardModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void ItemCardModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_more)
        return;
    // The page is read first and announced after: the view learns how many rows came.
    QVector<QVariantList> added;
    if (!readPage(&added) || added.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + added.size() - 1);
    m_rows += added;
    endInsertRows();
}
