/*
 * Reads and edits one item row through the key-value store of `Record`, and resolves what the row
 * only refers to by id: its tax, picture, graph parents and collections are looked up in the
 * process-wide models at each call, and no result is kept here. Setters leave pending changes,
 * while `fiscalId` claims its number in the database at once. Edits that may move a held item's
 * lookup keys raise the shared counter `keyEdits`. The tree walks answer from the lists the
 * collection tree filled last.
 */
#include "trade/catalogue/item.h"

#include "trade/catalogue/collectionitem.h"
#include "trade/catalogue/collectionitemmodel.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemimage.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"

#include <QDebug>

namespace {
const QString kFlags = QStringLiteral("flags");
const QString kTaxId = QStringLiteral("tax_id");
} // namespace

Item::Item()
{
    table = QStringLiteral("item");
}

Item::~Item() = default;

QAtomicInt Item::keyEdits;

// A record no model holds yet has no observer: its loading moves no index.
void Item::insert(const QString &key, const QVariant &value)
{
    // Only these two keys count, so an edit of a price or a name does not make the lookup indexes
    // rebuild.
    if (observerCount() > 0 && (key == QLatin1String("code") || key == QLatin1String("part_number")))
        keyEdits.ref();
    Record::insert(key, value);
}

void Item::loadJsonObject(QJsonObject object)
{
    // A whole row may bring a new code or part number; it is counted without comparing, at the
    // price of a needless rebuild now and then.
    if (observerCount() > 0)
        keyEdits.ref();
    Record::loadJsonObject(object);
}

void Item::loadRecord(QSqlRecord row)
{
    if (observerCount() > 0)
        keyEdits.ref();
    Record::loadRecord(row);
}

void Item::updateFrom(Record *other)
{
    if (observerCount() > 0)
        keyEdits.ref();
    Record::updateFrom(other);
}

QString Item::code() const
{
    return value(QStringLiteral("code")).toString();
}

QString Item::measure() const
{
    const QString measure = value(QStringLiteral("measure")).toString();
    return measure.isEmpty() ? QStringLiteral("kom") : measure;
}

int Item::typeId() const
{
    return value(QStringLiteral("type_id")).toInt();
}

Item::Flags Item::flags() const
{
    return Flags(value(kFlags).toInt());
}

QString Item::warranty() const
{
    return value(QStringLiteral("warranty")).toString();
}

QString Item::description() const
{
    return value(QStringLiteral("description")).toString();
}

int Item::discountId() const
{
    return value(QStringLiteral("discount_id")).toInt();
}

int Item::statusId() const
{
    return value(QStringLiteral("status_id")).toInt();
}

QString Item::fiscalName() const
{
    const QString fiscal = value(QStringLiteral("fiscal_name")).toString().trimmed();
    return fiscal.isEmpty() ? name() : fiscal;
}

QString Item::partNumber() const
{
    return value(QStringLiteral("part_number")).toString();
}

double Item::price() const
{
    return value(QStringLiteral("price")).toDouble();
}

Tax *Item::tax() const
{
    // A NULL tax_id reads as 0, and an id the map lacks gives null, so callers must check the
    // result.
    return static_cast<Tax *>(TaxModel::instance()->map.value(value(kTaxId).toInt()));
}

int Item::taxId() const
{
    // With the tax known, its fiscal group is returned. While the tax model has no rows, the raw
    // tax_id stands in for the group; with rows but no match the group is 0.
    if (const Tax *found = tax())
        return found->fiscalId();
    const int taxRow = value(kTaxId).toInt();
    if (TaxModel::instance()->rows.isEmpty()) {
        qWarning() << table << "Model poreza prazan, koristim poreze bez transliranja" << id() << name()
                   << char('A' + taxRow);
        return taxRow;
    }
    qWarning() << table << "Nije pronadjena poreska grupa za artikal, koristim podrazumjenvanu" << id() << name();
    return 0;
}

double Item::taxPercent() const
{
    const Tax *found = tax();
    return found ? found->percent() : 0.0;
}

double Item::priceTaxFree() const
{
    // The price includes tax: 117 at 17 percent gives 117 * 100 / 117 = 100. An unknown tax counts
    // as 0 percent and leaves the price as it is.
    return price() * 100 / (taxPercent() + 100);
}

void Item::setFiscalId(int id)
{
    // Zero is stored as NULL, which `fiscalId()` reads as "no number yet" and answers by drawing
    // one.
    insert(QStringLiteral("fiscal_id"), id == 0 ? QVariant(QVariant::Int) : QVariant(id));
}

void Item::setPrice(double price)
{
    insert(QStringLiteral("price"), price);
}

void Item::setTaxId(int id)
{
    insert(kTaxId, id);
}

void Item::setDescription(const QString &text)
{
    insert(QStringLiteral("description"), text);
}

void Item::setFlags(Flags flags)
{
    // Equal flags record no pending change; a NULL column reads as 0, so setting no flags leaves
    // it NULL.
    if (flags == this->flags())
        return;
    insert(kFlags, int(flags));
}

void Item::setFlag(Flag flag, bool on)
{
    const Flags current = flags();
    if (current.testFlag(flag) == on)
        return;
    // Clearing Serial (0x08) from 0x09 gives 0x09 & ~0x08 = 0x01, so Stock stays set.
    setFlags(on ? current | flag : current & ~Flags(flag));
}

int Item::fiscalId()
{
    const int held = value(QStringLiteral("fiscal_id")).toInt();
    if (held != 0)
        return held;
    // The counter is the singleton's, whichever model holds the item: numbers must be
    // unique across the installation. A number another item took meanwhile (another
    // register drew the same one) is drawn again, a few times at most.
    ItemModel *model = ItemModel::instance();
    QString error;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int next = model->nextFiscalId();
        int stored = 0;
        const ItemModel::Claim claim = ItemModel::claimFiscalId(id(), next, &stored, &error);
        // A taken number costs one attempt and the counter supplies another; five taken in a row
        // end in the failure path below, just as a failed write does.
        if (claim == ItemModel::Claim::Taken)
            continue;
        if (claim == ItemModel::Claim::Failed)
            break;
        // The table's number, which another register may have written first.
        values.insert(QStringLiteral("fiscal_id"), stored);
        // The number is already in the table, so it goes straight into `values`, past `insert`,
        // and a pending change of it is dropped lest a later save write an older number over it.
        changes.remove(QStringLiteral("fiscal_id"));
        qDebug() << "Prva prodaja artikla " << id() << name() << "dodijeljen fiskalni id " << stored;
        return stored;
    }
    // A number the table does not hold is no number: the next call draws a fresh one.
    changes.remove(QStringLiteral("fiscal_id"));
    lastError = error;
    qCritical() << "Fiskalni id artikla nije upisan" << id() << name() << error;
    return 0;
}

ItemImage *Item::image() const
{
    const ItemImageModel *images = ItemImageModel::instance();
    ItemImage *best = nullptr;
    const int own = id();
    for (int row = 0; row < images->rows.size(); ++row) {
        ItemImage *candidate = images->at(row);
        if (candidate->itemId() != own)
            continue;
        // The strict comparison keeps the earlier row on a tie: sorts 3, 7, 7 give the second row.
        if (!best || candidate->sort() > best->sort())
            best = candidate;
    }
    return best;
}

QString Item::imagePath() const
{
    ItemImage *picture = image();
    return picture ? picture->filePath() : QString();
}

QMap<int, Item *> Item::parents(const QString &layer) const
{
    QMultiMap<QString, QVariant> filter;
    filter.insert(QStringLiteral("layer"), layer);
    filter.insert(QStringLiteral("child_id"), id());
    const QMap<int, Record *> &items = ItemModel::instance()->map;
    QMap<int, Item *> found;
    const QMap<int, ItemGraph *> links = ItemGraphModel::instance()->findAll(filter);
    for (const ItemGraph *link : links) {
        // A link whose parent the item model does not hold is skipped, so the map has no null
        // entries.
        if (Record *parent = items.value(link->parentId()))
            found.insert(parent->id(), static_cast<Item *>(parent));
    }
    return found;
}

QMap<int, Item *> Item::ancestors(const QString &layer, int depth) const
{
    QMap<int, Item *> found;
    // Depth 1 gives the parents alone, depth 2 adds their parents. This limit is also what ends
    // the recursion should the links of a layer form a loop.
    if (depth <= 0)
        return found;
    const QMap<int, Item *> direct = parents(layer);
    for (auto it = direct.constBegin(); it != direct.constEnd(); ++it) {
        found.insert(it.key(), it.value());
        const QMap<int, Item *> further = it.value()->ancestors(layer, depth - 1);
        // Keyed by id, an ancestor reached along two paths appears once.
        for (auto up = further.constBegin(); up != further.constEnd(); ++up)
            found.insert(up.key(), up.value());
    }
    return found;
}

Item *Item::parent() const
{
    return parentList.isEmpty() ? nullptr : parentList.first();
}

int Item::row() const
{
    const Item *up = parent();
    if (!up)
        return 0;
    return up->childList.indexOf(const_cast<Item *>(this));
}

// The tree walks below recurse freely: the collection tree refuses links that would make
// a collection its own ancestor.
int Item::itemCount() const
{
    // Three items here and child collections with two and four give 3 + 2 + 4 = 9; an item placed
    // in two of them counts twice.
    int count = itemList.size();
    for (const Item *child : childList)
        count += child->itemCount();
    return count;
}

QList<Item *> Item::ancestors() const
{
    // All direct parents come first: with parents B and C, both under R, the list is B, C, R, R.
    QList<Item *> found = parentList;
    for (const Item *up : parentList)
        found += up->ancestors();
    return found;
}

QList<Item *> Item::collections() const
{
    QMultiMap<QString, QVariant> filter;
    filter.insert(QStringLiteral("child_id"), id());
    QList<Item *> found;
    const QMap<int, CollectionItem *> links = CollectionItemModel::instance()->findAll(filter);
    for (const CollectionItem *link : links) {
        Item *collection = link->collection();
        if (!collection)
            continue;
        found.append(collection);
        // The ancestors come from the tree lists, so they are complete only once the collection
        // tree is built.
        found += collection->ancestors();
    }
    return found;
}

bool Item::inCollection(int id) const
{
    // This walk answers for collections; an item of the item model has an empty `parentList` and
    // is decided by its links below, whose list already includes the ancestors.
    for (const Item *up : parentList) {
        if (up->id() == id || up->inCollection(id))
            return true;
    }
    const QList<Item *> holders = collections();
    return std::any_of(holders.cbegin(), holders.cend(), [id](const Item *c) { return c->id() == id; });
}

QDebug operator<<(QDebug debug, const Item &item)
{
    debug.nospace() << "Artikal: " << item.id() << " - " << item.name()
                    << QString(QStringLiteral(" (") + QString::number(item.price(), 'f', 2) + QStringLiteral(") "))
                    << char('A' + item.value(kTaxId).toInt());
    return debug;
}

bool operator>(const Item &a, const Item &b)
{
    // Not an ordering: records with different ids are never "greater", while versions 3 and 4 of
    // one id are each greater than the other.
    if (a.id() != b.id())
        return false;
    if (a.version() != b.version())
        return true;
    // Compared as text, NULL and "" are equal, so that difference alone is no change. Columns in
    // neither list, such as status_id or flags, count only through the version.
    for (const char *text : { "name", "code", "measure", "icon", "fiscal_name", "part_number", "description" }) {
        const QString key = QLatin1String(text);
        if (a.value(key).toString() != b.value(key).toString())
            return true;
    }
    for (const char *number : { "tax_id", "discount_id", "type_id" }) {
        const QString key = QLatin1String(number);
        if (a.value(key).toInt() != b.value(key).toInt())
            return true;
    }
    return a.price() != b.price();
}
