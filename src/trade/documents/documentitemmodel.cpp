/*
 * Reads the lines of one document into a table, adds up its sums on demand and gives views their
 * text, icons and tips. Stored lines come in through one loader, new ones through `append`,
 * directly or after a search for an equal line. That search and the stock check look lines up in
 * an index by article, built on first use; row signals mark it out of date, and the code that adds
 * or joins a line patches it and marks it current again. Price, total and quantity edits change
 * the line first, then announce the row, then the total.
 */
#include "trade/documents/documentitemmodel.h"

#include "core/money.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/catalogue/item.h"
#include "trade/documents/discount.h"
#include "trade/documents/documentfactory.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/payments/documentrows.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/users/usermodel.h"

#include <QFont>
#include <QIcon>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <memory>

namespace {

// Fixed notation gives amounts that round alike the same text, which `merge` and the price icon
// rely on to compare prices.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Null for a line without a lot (id 0) and for a lot the stock model does not hold, so callers
// check the result. The lot belongs to the shared stock model and is not deleted here.
ItemStock *lotOf(const DocumentItem *line)
{
    const int id = line->itemStockId();
    return id ? static_cast<ItemStock *>(ItemStockModel::instance()->map.value(id)) : nullptr;
}
} // namespace

DocumentItemModel::DocumentItemModel(QObject *parent)
    : SyncTableTemplate<DocumentItem>(parent)
{
    setObjectName(QStringLiteral("DocumentItemModel"));
    // Any change of the rows not made by `merge` or `addItemId` rebuilds the article index
    // on its next use.
    connect(this, &QAbstractItemModel::modelReset, this, &DocumentItemModel::markIndexStale);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &DocumentItemModel::markIndexStale);
    connect(this, &QAbstractItemModel::rowsInserted, this, &DocumentItemModel::markIndexStale);
}

DocumentItemModel::~DocumentItemModel()
{
    // The row signals above end with this part of the model: the template's part outlives it.
    disconnect(this, nullptr, this, nullptr);
}

int DocumentItemModel::columnCount(const QModelIndex &) const
{
    return 7;
}

// ---- Loading -----------------------------------------------------------------------

void DocumentItemModel::load(const std::function<bool(QList<DocumentItem *> &, QString &)> &select, int documentId)
{
    QList<DocumentItem *> loaded;
    QString error;
    // On failure nothing is replaced: the rows shown so far stay and `totalChanged` is not sent.
    // The select function must leave its list empty when it returns false, because nothing here
    // deletes lines left in it. The document id serves only the log message; `m_documentId` is set
    // by `setDocumentId` alone.
    if (!select(loaded, error)) {
        qCritical() << objectName() << "Greska ucitavanja stavki za dokument " << documentId << error;
        return;
    }
    setMap(byId(loaded));
    emit totalChanged();
}

namespace {
/// Reads every row before the lines are made: each line loads its discount rows with a
/// statement of its own, which must not run while this result is still being read.
bool readLines(SqlQuery &query, QList<DocumentItem *> &lines, QString &error)
{
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    QList<QSqlRecord> records;
    while (query.next())
        records << query.record();
    query.finish();
    for (const QSqlRecord &record : qAsConst(records)) {
        auto *line = new DocumentItem;
        line->loadRecord(record);
        lines << line;
    }
    return true;
}
} // namespace

void DocumentItemModel::loadTable(int documentId)
{
    qDebug() << objectName() << "Učitavanje stavki za dokument" << documentId;
    load([documentId](QList<DocumentItem *> &lines, QString &error) {
        SqlQuery query(Baza::instance()->threadConnection());
        // Only the formatted integer reaches the statement.
        query.prepare(QStringLiteral("SELECT * FROM document_item where document_id = ") + QString::number(documentId));
        return readLines(query, lines, error);
    }, documentId);
}

// Goes from the document through its graph rows of this layer to the child documents and reads
// their lines, so one table can hold lines of several documents.
void DocumentItemModel::loadRelated(int document_id, QString layer)
{
    qDebug() << objectName() << "Učitavanje povezanih dokumenata " << layer;
    load([document_id, layer](QList<DocumentItem *> &lines, QString &error) {
        SqlQuery query(Baza::instance()->threadConnection());
        query.prepare(QStringLiteral(
            "select di.* from document d INNER join document_graph dg on dg.parent_id = d.id and dg.layer = :layer "
            "INNER join document_item di on dg.child_id = di.document_id where d.id = :id "));
        query.bindValue(QStringLiteral(":layer"), layer);
        query.bindValue(QStringLiteral(":id"), document_id);
        return readLines(query, lines, error);
    }, document_id);
}

void DocumentItemModel::setDocumentId(int documentId)
{
    // Runs even when the id is unchanged, since lines added after the last call may still carry
    // another one. Only the signal depends on a real change.
    for (Record *row : qAsConst(rows))
        static_cast<DocumentItem *>(row)->setDocumentId(documentId);
    if (documentId == m_documentId)
        return;
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

void DocumentItemModel::dbDetach()
{
    // The line's own detach takes its discount rows along; the lines a join left to delete
    // stay with the stored document.
    DocumentRows::detach(rows);
    forgetPendingDeletes();
}

// ---- Sums --------------------------------------------------------------------------

double DocumentItemModel::total() const
{
    // Nothing is cached: each call adds up the lines as they stand, and an empty table gives 0.
    double sum = 0;
    for (const Record *row : rows)
        sum += static_cast<const DocumentItem *>(row)->total();
    return sum;
}

double DocumentItemModel::taxValue() const
{
    double sum = 0;
    for (const Record *row : rows)
        sum += static_cast<const DocumentItem *>(row)->taxValue();
    return sum;
}

// Lines without an article are left out here, although `total` and `taxValue` count them.
double DocumentItemModel::taxBaseSum() const
{
    double sum = 0;
    for (const Record *row : rows) {
        const auto *line = static_cast<const DocumentItem *>(row);
        if (line->item())
            sum += line->taxBase();
    }
    return sum;
}

double DocumentItemModel::totalExempt() const
{
    double sum = 0;
    for (const Record *row : rows) {
        const auto *line = static_cast<const DocumentItem *>(row);
        if (line->taxExemptId() != 0)
            sum += line->wsTax();
    }
    return sum;
}

// Counts lines, not pieces: a line with quantity 5 adds 1.
int DocumentItemModel::warranties() const
{
    int count = 0;
    for (const Record *row : rows) {
        const Item *article = static_cast<const DocumentItem *>(row)->item();
        if (article && !article->warranty().isEmpty())
            ++count;
    }
    return count;
}

// ---- Stock -------------------------------------------------------------------------

const QHash<int, QList<DocumentItem *>> &DocumentItemModel::byItem() const
{
    // One pass over the rows keeps each article's list in row order. The members are mutable
    // because const methods need the index too. Callers copy a list out with `value()`, which
    // gives an empty list for an article without lines and stays valid when the index changes.
    if (m_indexStale) {
        m_byItem.clear();
        for (Record *row : rows) {
            auto *line = static_cast<DocumentItem *>(row);
            m_byItem[line->itemId()].append(line);
        }
        m_indexStale = false;
    }
    return m_byItem;
}

// Adds up the lines that draw on the same goods as `di`. Two lines of 2 and 3 from one lot need 5
// together, although each alone would fit a lot of 4. `di` itself counts only if it is in the
// table.
double DocumentItemModel::requiredQuantity(DocumentItem *di) const
{
    double sum = 0;
    for (const DocumentItem *line : byItem().value(di->itemId())) {
        if (line->itemId() == di->itemId() && line->itemStockId() == di->itemStockId() && line->size() == di->size()
            && line->color() == di->color() && line->batch() == di->batch() && line->serial() == di->serial()
            && line->dot() == di->dot() && line->produced() == di->produced() && line->expires() == di->expires())
            sum += line->quantity();
    }
    return sum;
}

Item::Flags DocumentItemModel::missingFlags(DocumentItem *di) const
{
    int flags = di->missingFlags(nullptr);
    const Item *article = di->item();
    // Without an engine nobody completes a sale: the stock check is off.
    const DocumentFactory *factory = DocumentFactory::one;
    // The `Stock` flag is cleared, whatever the line reported, unless the document lowers stock,
    // the article is known and of type 1, and the engine demands stock. Other flags pass through
    // unchanged.
    if (stockDirection != -1 || !article || article->typeId() != 1 || !factory || !factory->requireStock())
        return Item::Flags(QFlag(flags & ~Item::Stock));
    const ItemStock *lot = lotOf(di);
    const double available = lot ? lot->quantity() : 0;
    // The margin absorbs rounding in double sums: 0.1 and 0.2 add up to slightly more than 0.3,
    // yet they fit a lot of 0.3, while a need of 0.301 does not. Without a known lot 0 is
    // available.
    if (requiredQuantity(di) > available + 0.0001)
        flags |= Item::Stock;
    return Item::Flags(QFlag(flags));
}

// One incomplete line is enough to set its flag for the whole document.
Item::Flags DocumentItemModel::missingFlags() const
{
    Item::Flags flags;
    for (Record *row : rows)
        flags |= missingFlags(static_cast<DocumentItem *>(row));
    return flags;
}

void DocumentItemModel::reloadStock()
{
    QList<ItemStock *> lots;
    for (Record *row : qAsConst(rows)) {
        ItemStock *lot = lotOf(static_cast<DocumentItem *>(row));
        if (!lot)
            continue;
        qDebug() << "ucitavanje zaliha iz baza " << lot->id();
        lots << lot;
    }
    // One statement for all of them: a sale's closing reads back every line's lot.
    ItemStockModel::reread(lots);
}

// ---- Adding and editing ------------------------------------------------------------

void DocumentItemModel::append(DocumentItem *di)
{
    if (!di)
        return;
    // Must be read before the insertion, because `endInsertRows` sends `rowsInserted`, whose
    // handler marks the index out of date.
    const bool fresh = !m_indexStale;
    // Announced as one new row, not a reset: views then lay out only what changed and keep
    // their selection and column settings.
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    take(di, false);
    endInsertRows();
    // The new line is the last row, so adding it at the end of its article's list gives what a
    // rebuild would. An index that was already out of date stays so until the next lookup.
    if (fresh) {
        m_byItem[di->itemId()].append(di);
        m_indexStale = false;
    }
}

void DocumentItemModel::merge(DocumentItem *di)
{
    if (!di)
        return;
    // The first line with the same article, price, seller, stock and discounts is the one joined.
    // A line without an article skips the search and is appended.
    DocumentItem *equal = nullptr;
    if (di->item()) {
        // Rounded text is compared, so differences beyond the last decimal do not keep lines
        // apart: with two decimals, 9.999 and 10.001 both read 10.00.
        const QString price = fixed(di->price(), DocumentItem::priceDecimal);
        for (DocumentItem *line : byItem().value(di->itemId())) {
            if (line == di || line->itemId() != di->itemId() || !line->item())
                continue;
            if (fixed(line->price(), DocumentItem::priceDecimal) != price) {
                qDebug() << "Stavka nije spojena jer je različita cijena artikla ";
                continue;
            }
            if (line->userId() != di->userId()) {
                qDebug() << "Stavka nije spojena jer je dodaje drugi korisnik ";
                continue;
            }
            if (!line->matchStock(di)) {
                qDebug() << "Stavka nije spojena jer je nisu iste zalihe ";
                continue;
            }
            // Discount amounts may differ here; `mergeModel` adds them together below.
            if (!line->discountModel->equals(di->discountModel))
                continue;
            equal = line;
            break;
        }
    }
    if (!equal) {
        append(di);
        emit totalChanged();
        return;
    }

    // `di` survives the join and the older line goes, so the joined line moves to the end of the
    // table. With 2 on the old line and 3 on `di`, `di` ends up with 5. Rounding keeps leftovers
    // of double arithmetic from hiding a zero sum.
    const double own = di->quantity();
    const double sum = Money::round(equal->quantity() + own, DocumentItem::quantityDecimal);
    if (!Money::isZero(sum))
        di->setQuantity(sum);
    di->discountModel->mergeModel(equal->discountModel);
    di->setCalculatedValues();

    // The stored line is deleted by the document's next save, in its transaction: a stop
    // or a failed save before it keeps the line stored as it was.
    const bool fresh = !m_indexStale;
    deleteOnSave(equal);
    // Removing the row can mark the index out of date, so the list is patched and the flag
    // restored, as in `append`. `equal` is only compared as a pointer here, not read.
    if (fresh) {
        m_byItem[di->itemId()].removeOne(equal);
        m_indexStale = false;
    }

    // With 2 on the old line and -2 on `di` nothing remains, and neither stays in the table. `di`
    // is deleted unless something still observes it, so a caller must not count on its pointer
    // after `merge`.
    if (Money::isZero(sum)) {
        // Nothing is left to sell: the line handed in goes too.
        if (di->observerCount() == 0)
            delete di;
        emit totalChanged();
        return;
    }
    append(di);
    emit totalChanged();
}

// Appends without looking for an equal line, unlike `merge`. The `unique_ptr` owns the line until
// `append` takes it over, so with article id 0 it is deleted on return; `totalChanged` is sent
// either way.
void DocumentItemModel::addItemId(int itemId, double quantity)
{
    auto line = std::make_unique<DocumentItem>();
    line->setItemId(itemId);
    line->setQuantity(quantity);
    if (itemId == 0)
        qDebug() << objectName() << "Artikal nije dodat " << itemId;
    else
        append(line.release());
    emit totalChanged();
}

void DocumentItemModel::addItemId(int itemId)
{
    addItemId(itemId, 1);
}

// The whole row is announced, because one edited value can change what other columns show.
void DocumentItemModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DocumentItemModel::setItemPrice(double price, int row)
{
    DocumentItem *line = at(row);
    if (!line)
        return;
    line->setPrice(price);
    rowChanged(row);
    emit totalChanged();
}

void DocumentItemModel::setItemTotal(double total, int row)
{
    DocumentItem *line = at(row);
    if (!line)
        return;
    line->setTotal(total);
    rowChanged(row);
    emit totalChanged();
}

void DocumentItemModel::setItemQuantity(double quantity, int row)
{
    DocumentItem *line = at(row);
    if (!line)
        return;
    line->setQuantity(quantity);
    rowChanged(row);
    emit totalChanged();
}

// ---- Discounts over selected lines ----------------------------------------------------

void DocumentItemModel::applyDiscount(Discount *d, QModelIndexList selected)
{
    // A selection holds one index per cell, so a fully selected row turns up seven times and is
    // kept once. Lines that refuse the discount drop out before the sum, so an amount is shared
    // among the others only.
    QList<int> chosen;
    for (const QModelIndex &index : qAsConst(selected)) {
        const int row = index.row();
        if (chosen.contains(row))
            continue;
        DocumentItem *line = at(row);
        if (line && line->canApplyDiscount(d))
            chosen << row;
    }
    if (chosen.isEmpty()) {
        qWarning() << objectName() << "Nije odabran artikal za popust";
        return;
    }
    // A selection can come in any order; sorted, the remainder of a shared amount goes to the
    // chosen row furthest down the table.
    std::sort(chosen.begin(), chosen.end());

    if (!d) {
        for (int row : qAsConst(chosen)) {
            DocumentItem *line = at(row);
            qDebug() << objectName() << "Brisanje popusta" << static_cast<void *>(nullptr) << " za artikal"
                     << static_cast<void *>(line);
            line->applyDiscount(nullptr);
            rowChanged(row);
        }
        emit totalChanged();
        return;
    }

    qDebug() << objectName() << "Primjena popusta " << *d << " za redove " << chosen;
    // The value to share by is the total after earlier discounts or the total without any. One
    // lambda serves both the sum and the shares, so the proportions match.
    const bool onDiscounted = d->apply() == Discount::OnDiscounted;
    auto valueOf = [onDiscounted](const DocumentItem *line) {
        return onDiscounted ? line->total() : line->totalNoDiscount();
    };
    double sum = 0;
    for (int row : qAsConst(chosen))
        sum += valueOf(at(row));
    // The negated test refuses a sum that is not a number as well as zero and negative ones; the
    // sum is the divisor below.
    if (!(sum > 0)) {
        qWarning() << objectName() << "Ne moze se racunati popust za iznos " << sum;
        return;
    }
    const double amount = d->amount();
    double remaining = amount;
    for (int k = 0; k < chosen.size(); ++k) {
        const int row = chosen.at(k);
        DocumentItem *line = at(row);
        qDebug() << objectName() << "Primjena popusta" << *d << " za stavku " << row << *line;
        if (amount == 0) {
            line->applyDiscount(d);
        } else {
            // Each share travels in a copy, so `d` keeps its full amount.
            Discount share(*d);
            // An amount of 10 over three lines of 30 gives 10 * 30 * 100 / 90 = 333.33, so 3.33
            // for the first two; the last gets 10 - 6.66 = 3.34. The line's value is read before
            // it takes its share, so it still matches the sum.
            const double cents = Money::nearest(amount * valueOf(line) * 100 / sum) / 100.0;
            // The last line takes what is left, so the shares add up to the amount.
            share.setAmount(k == chosen.size() - 1 ? Money::round(remaining, DocumentItem::priceDecimal) : cents);
            remaining -= cents;
            line->applyDiscount(&share);
        }
        rowChanged(row);
    }
    emit totalChanged();
}

void DocumentItemModel::clearEmptyDiscounts()
{
    for (int row = rows.size() - 1; row >= 0; --row)
        static_cast<DocumentItem *>(rows.at(row))->discountModel->clearEmptyDiscounts();
    // An empty table has no cells to announce, so only `totalChanged` is sent.
    if (!rows.isEmpty())
        emit dataChanged(index(0, 0), index(rows.size() - 1, columnCount() - 1));
    emit totalChanged();
}

// ---- The table ---------------------------------------------------------------------

bool DocumentItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 6)
        return false;
    DocumentItem *line = at(index.row());
    if (!line)
        return false;
    line->setDelivery(value.toDouble());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags DocumentItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.column() == 6 ? flags | Qt::ItemIsEditable : flags;
}

QVariant DocumentItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles follow the order of the cases in `data`; a new column needs a change here, in
    // `columnCount` and in `data`.
    const QStringList titles = { tr("rbr. šifra\nnaziv artikla"), tr("količina\nmjera"), tr("cijena\ncij.+pdv"),
                                 tr("popust %\niznos"), tr("porez %\niznos"), tr("ukupno"),
                                 tr("količina\nza dostavu") };
    return columnTitle(titles, section, orientation, role);
}

// Answers by role, then by column. Display text is rounded, while `EditRole` gives the plain
// numbers, in column 3 the discount amount rather than the percent. Views ask for icons
// repeatedly, so the stock check behind column 1 relies on the article index to stay quick.
QVariant DocumentItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DocumentItem *line = at(index.row());
    if (!line)
        return QVariant();
    const int column = index.column();
    const int view = DocumentItem::priceDecimalView;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 0:
            return QString::number(index.row() + 1) + QStringLiteral(". ") + line->itemCode() + QLatin1Char(' ')
                + line->stockInfo() + QLatin1Char('\n') + line->description();
        case 1:
            return fixed(line->quantity(), DocumentItem::quantityDecimal) + QLatin1Char('\n') + line->measure();
        case 2:
            return fixed(line->priceTaxFree(), view) + QLatin1Char('\n') + fixed(line->price(), view);
        case 3:
            return fixed(line->shownDiscountPercent(), view) + QLatin1Char('\n') + fixed(line->discount(), view);
        case 4: {
            if (line->taxExemptId() != 0)
                return line->taxExemptCode();
            const double percent = line->itemTaxPercent();
            // These are significant digits and trailing zeros are dropped: 5.5 and 17.25 show in
            // full, 17 stays 17, and 6.126 becomes 6.13.
            return QString::number(percent, 'g', percent < 10 ? 3 : 4) + QStringLiteral("%\n")
                + fixed(line->taxValue(), view);
        }
        case 5:
            return fixed(line->total(), view);
        case 6:
            return fixed(line->delivery(), 3) + QLatin1Char('\n') + line->measure();
        }
        return QVariant();
    case Qt::EditRole:
        switch (column) {
        case 0: return line->itemId();
        case 1: return line->quantity();
        case 2: return line->price();
        case 3: return line->discount();
        case 4: return line->taxValue();
        case 5: return line->total();
        case 6: return line->delivery();
        }
        return QVariant();
    case Qt::DecorationRole: {
        const Item *article = line->item();
        switch (column) {
        case 0:
            return line->userId() ? QVariant(QIcon(QStringLiteral(":/RES/People.png"))) : QVariant();
        case 1:
            if (!article || article->typeId() != 1)
                return QVariant();
            // Any missing flag brings the error icon, not only a lack of stock. The cast is needed
            // because `missingFlags` takes a non-const pointer.
            if (missingFlags(const_cast<DocumentItem *>(line)) != 0)
                return QIcon(QStringLiteral(":/RES/Error.png"));
            return line->itemStockId() ? QVariant() : QVariant(QIcon(QStringLiteral(":/RES/unknown.png")));
        case 2:
            // The stored price, as the catalogue's: the net price re-derived from 4 decimals
            // would differ from many catalogue prices with tax.
            if (!article
                || fixed(article->price(), DocumentItem::priceDecimal) == fixed(line->storedPrice(), DocumentItem::priceDecimal))
                return QVariant();
            // The prices differ: a catalogue price of zero gets the error icon, any other the
            // unknown icon.
            return QIcon(Money::isZero(article->price()) ? QStringLiteral(":/RES/Error.png") : QStringLiteral(":/RES/unknown.png"));
        case 3:
            return line->discountPercent() > 100 ? QVariant(QIcon(QStringLiteral(":/RES/Error.png"))) : QVariant();
        case 5:
            return line->delivery() > 0 ? QVariant(QIcon(QStringLiteral(":/RES/Delivery.png"))) : QVariant();
        }
        return QVariant();
    }
    case Qt::ToolTipRole:
        switch (column) {
        case 0: {
            QString tip = QStringLiteral("Id artikla: ") + QString::number(line->itemId());
            if (const int seller = line->userId()) {
                const Record *user = UserModel::instance()->map.value(seller);
                tip += QStringLiteral("\nProdavac: ") + (user ? user->name() : QString::number(seller));
            }
            return tip;
        }
        case 1: {
            QString tip = QStringLiteral("Količina:  ") + fixed(line->quantity(), 3) + QLatin1Char(' ') + line->measure();
            // Shows the two numbers the stock check compares: what the lot holds and what all
            // lines drawing on it need together.
            if (const ItemStock *lot = lotOf(line)) {
                tip += QStringLiteral("\nZalihe:   ") + QString::number(lot->quantity(), 'g', 6) + QStringLiteral(" (")
                    + QString::number(lot->id()) + QLatin1Char(')') + QStringLiteral("\nPotrebno: ")
                    + QString::number(requiredQuantity(const_cast<DocumentItem *>(line)), 'g', 6);
            }
            if (!Money::isZero(line->delivery()))
                tip += QStringLiteral("\n(Za isporuku ") + fixed(line->delivery(), 3) + QLatin1Char(' ') + line->measure()
                    + QLatin1Char(')');
            return tip;
        }
        case 2:
            return fixed(line->price(), DocumentItem::priceDecimal);
        case 3: {
            QString tip;
            for (const Record *record : qAsConst(line->discountModel->rows)) {
                const auto *row = static_cast<const DocumentItemDiscount *>(record);
                tip += QString::number(row->discountId()) + QLatin1Char(' ') + row->name() + QLatin1Char(' ')
                    + fixed(row->percent(), 2) + QStringLiteral("% ") + fixed(row->amount(), 2) + QLatin1Char('\n');
            }
            return tip;
        }
        }
        return QString();
    case Qt::FontRole: {
        QFont font;
        if (column == 5)
            font.setWeight(75);
        return font;
    }
    case Qt::TextAlignmentRole:
        return column == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}
