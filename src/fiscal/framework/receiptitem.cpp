/*
 * Holds and reckons one receipt line, filled from a catalogue item, a row of item data or a stored
 * document line. setQuantity and setPrice test the line value before they take a new figure, then
 * calculateDiscount turns the discount rows into discountAmount. discount(), total(), taxBase()
 * and taxValue() work from the fields on each call. Copies share the discount rows but each has
 * its own discountAmount, so reckoning one copy changes the rows the others see and not their
 * amount.
 */
#include "fiscal/framework/receiptitem.h"

#include "core/money.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemdiscount.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/partners/subject.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>

#include <cmath>
#include <limits>

namespace {
// A column the row lacks reads as empty.
QVariant field(const QSqlRecord &row, const char *name)
{
    const int index = row.indexOf(QLatin1String(name));
    return index < 0 ? QVariant() : row.value(index);
}

bool isNull(const QSqlRecord &row, const char *name)
{
    const int index = row.indexOf(QLatin1String(name));
    return index < 0 || row.isNull(index);
}

// Cents as a 32-bit number, or, for the rare value set directly beyond that range, the
// nearest whole number all the same (never an overflowing cast).
double centsOf(double value)
{
    qint32 cents = 0;
    if (ReceiptItem::toCents(value, &cents))
        return cents;
    return std::floor(value + 0.5);
}

// The sign a line's discount amounts take: that of the line value, a sale's when it is 0.
double lineSign(double value)
{
    return value < 0 ? -1.0 : 1.0;
}
} // namespace

ReceiptItem::ReceiptItem()
{
    clear();
}

// Adding a half and flooring sends halves upward on both sides of zero: 2.5 gives 3 and -2.5 gives
// -2. The range is tested on the double, since casting a value beyond 32 bits is undefined;
// `cents` is left alone on failure.
bool ReceiptItem::toCents(double value, qint32 *cents)
{
    const double rounded = std::floor(value + 0.5);
    if (!std::isfinite(rounded) || rounded > std::numeric_limits<qint32>::max()
        || rounded < std::numeric_limits<qint32>::min())
        return false;
    *cents = static_cast<qint32>(rounded);
    return true;
}

void ReceiptItem::clear()
{
    itemId = 0;
    m_quantity = 1;
    m_price = 0;
    discountPercent = 0;
    discountAmount = 0;
    stock = 0;
    taxGroup = 0;
    taxPercent = 0;
    m_name = QStringLiteral("?");
    unit.clear();
    m_fiscalName.clear();
    // Only this copy's hold goes: another copy may still show the rows.
    m_discounts.reset();
}

QString ReceiptItem::fiscalName() const
{
    return m_fiscalName.isEmpty() ? m_name : m_fiscalName;
}

double ReceiptItem::totalNoDiscount() const
{
    return m_quantity * m_price;
}

double ReceiptItem::discount() const
{
    if (Money::isZero(discountPercent))
        return discountAmount;
    // Value times percent is already in cents, so it is rounded before the division. An own
    // percent of -10 on 3 × 9.99 gives 29.97 × -10 = -299.7, rounded to -300 cents, which adds
    // -3.00.
    return discountAmount + centsOf(m_price * m_quantity * discountPercent) / 100;
}

double ReceiptItem::total() const
{
    // The millionth lifts values that floating point leaves just below a half cent, as the
    // printer's sale line does, so receipt and printer show the same total.
    return centsOf((m_quantity * m_price + discount() + 0.000001) * 100) / 100;
}

double ReceiptItem::taxBase() const
{
    return total() * 100 / (taxPercent + 100);
}

// Taken as the remainder, so base and tax add up to the rounded total: 117.00 at 17 % splits into
// 100 and 17.
double ReceiptItem::taxValue() const
{
    return total() - taxBase();
}

double ReceiptItem::priceNoTax() const
{
    return m_price * 100 / (taxPercent + 100);
}

DocumentItemDiscountModel *ReceiptItem::discounts()
{
    if (!m_discounts)
        m_discounts = std::make_shared<DocumentItemDiscountModel>();
    return m_discounts.get();
}

// ---- Loading -----------------------------------------------------------------------

void ReceiptItem::loadTax(int id)
{
    auto *found = static_cast<Tax *>(TaxModel::instance()->map.value(id));
    tax = found;
    // An id the model does not hold leaves `tax` null and the tax fields at 0. loadItem and load
    // give up on that; loadStored falls back on the stored rate.
    if (!found) {
        taxId = 0;
        taxGroup = 0;
        taxPercent = 0;
        return;
    }
    taxId = found->id();
    taxPercent = static_cast<int>(found->percent());
    taxGroup = found->fiscalId();
}

void ReceiptItem::loadItem(int id)
{
    item = static_cast<Item *>(ItemModel::instance()->map.value(id));
    if (!item) {
        qWarning() << "Artikal nije pronadjen" << id;
        clear();
        return;
    }
    const int itemTax = item->value(QStringLiteral("tax_id")).toInt();
    loadTax(itemTax);
    if (!tax) {
        qWarning() << "Porez nije pronadjen" << itemTax;
        clear();
        return;
    }
    itemId = item->id();
    m_name = item->name();
    m_fiscalName = item->value(QStringLiteral("fiscal_name")).toString();
    discountAmount = 0;
    discountPercent = 0;
    // Has to stand before applyDiscount, which reckons the new row on quantity × price; the
    // quantity is the one the line already had.
    m_price = item->price();
    if (const int discountId = item->discountId())
        applyDiscount(static_cast<Discount *>(DiscountModel::instance()->map.value(discountId)));
    qDebug() << "pronadjen artikal: " << itemId << m_name;
}

void ReceiptItem::load(QSqlRecord row)
{
    if (row.isEmpty()) {
        record = row;
        clear();
        qWarning() << "zapis artikla je prazan";
        return;
    }
    // A row without price or tax would leave a line that can neither be priced nor taxed.
    if (isNull(row, "price") || isNull(row, "tax_id")) {
        qWarning() << "zapis artikla bez cijene ili poreza, stavka nije promijenjena" << field(row, "id").toInt()
                   << field(row, "name").toString();
        return;
    }
    const double price = field(row, "price").toDouble();
    const double quantity = isNull(row, "quantity") ? 1.0 : field(row, "quantity").toDouble();
    // Tested before anything is assigned, so a refused amount leaves the line as it was.
    if (!acceptable("load", quantity, price))
        return;
    record = row;
    loadTax(field(row, "tax_id").toInt());
    if (!tax) {
        qCritical() << "nije pronadjen odgovarajuci porez" << field(row, "tax_id").toInt() << " za artikal "
                    << field(row, "id").toInt();
        return;
    }
    itemId = field(row, "id").toInt();
    item = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    remoteId = field(row, "remote_id").toDouble();
    m_name = field(row, "name").toString();
    m_fiscalName = field(row, "fiscal_name").toString();
    // Has to precede setQuantity, which tests the new quantity against m_price and could refuse it
    // because of the former price.
    m_price = price;
    discountPercent = 0;
    setQuantity(quantity);
    // After the quantity, whose calculation would overwrite it.
    discountAmount = field(row, "discount").toDouble();
    loadStock(Subject::supplier_id);
    qDebug() << "pronadjen artikal: " << itemId << m_name;
}

void ReceiptItem::loadStored(QSqlRecord row)
{
    const double price = field(row, "price").toDouble();
    const double quantity = field(row, "quantity").toDouble();
    if (!acceptable("loadStored", quantity, price))
        return;
    record = row;
    documentItemId = field(row, "id").toInt();
    itemId = field(row, "item_id").toInt();
    item = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    if (itemId && !item)
        qWarning() << "Artikal stavke vise ne postoji, stavka zadrzava upisani naziv i cijenu" << documentItemId
                   << itemId << field(row, "description").toString();
    m_name = field(row, "description").toString();
    m_fiscalName = item ? item->value(QStringLiteral("fiscal_name")).toString() : QString();
    m_price = price;
    // Assigned directly, because setQuantity would reckon the discount anew while a stored line
    // keeps the amount it was saved with. Price and quantity must both be in place before
    // discountRowsFromStored, which takes the line's sign from their product.
    m_quantity = quantity;
    loadTax(field(row, "tax_id").toInt());
    // A tax the model no longer holds keeps the rate the line was stored with.
    if (!tax)
        taxPercent = static_cast<int>(field(row, "tax_percent").toDouble());
    discountPercent = 0;
    discountAmount = discountFromStored(field(row, "discount").toDouble());
    m_discounts.reset();
    if (documentItemId) {
        discounts()->load(documentItemId);
        discountRowsFromStored();
    }
}

// Quantities count in where the store is the document's customer and out where it is the supplier:
// 10 received and 4 sold give 6. An item without such documents yields a NULL sum, which reads as
// 0; a failed query keeps the former stock. itemId must be set first.
void ReceiptItem::loadStock(int storeId)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral(
        "SELECT sum(CASE WHEN customer_id = ? THEN quantity ELSE 0 END - CASE WHEN supplier_id = ? THEN quantity ELSE 0 END) "
        "as stock FROM document d INNER JOIN document_item di ON d.id = di.document_id WHERE di.item_id = ? "
        "and d.status = 'ok'"));
    query.addBindValue(storeId);
    query.addBindValue(storeId);
    query.addBindValue(itemId);
    if (!query.exec() || !query.next()) {
        qCritical() << "greska ucitavanja kolicine za artikal" << itemId << m_name << query.lastError().text();
        return;
    }
    stock = query.value(0).toDouble();
}

// ---- Arithmetic --------------------------------------------------------------------

bool ReceiptItem::acceptable(const char *what, double quantity, double price) const
{
    qint32 cents = 0;
    if (std::isfinite(quantity) && std::isfinite(price) && toCents(quantity * price * 100, &cents))
        return true;
    qWarning() << "Stavka racuna" << m_name << what << "odbijeno: kolicina" << quantity << "cijena" << price
               << "nisu ispravan iznos";
    return false;
}

void ReceiptItem::setQuantity(double quantity)
{
    if (!acceptable("setQuantity", quantity, m_price))
        return;
    m_quantity = quantity;
    if (!Money::isZero(m_price) && !Money::isZero(quantity))
        calculateDiscount();
}

void ReceiptItem::setPrice(double price)
{
    if (!acceptable("setPrice", m_quantity, price))
        return;
    m_price = price;
    if (!Money::isZero(m_quantity) && !Money::isZero(price))
        calculateDiscount();
}

void ReceiptItem::setTotal(double total)
{
    const double divisor = m_price * (discountPercent / 100 + 1);
    if (Money::isZero(divisor) || !std::isfinite(total)) {
        qWarning() << "Stavka racuna" << m_name << "ukupan iznos" << total << "se ne moze postaviti uz cijenu" << m_price
                   << "i popust" << discountPercent << "%";
        return;
    }
    // Solves total = quantity × price × (1 + percent / 100) + discountAmount for the quantity,
    // with the amount as it stands now. At price 10, percent 0 and one fixed discount of -2, a
    // total of 28 gives (28 + 2) / 10 = 3.
    setQuantity((total - discountAmount) / divisor);
}

// Rows are walked in the order they were applied: a row on the discounted value (apply
// 2) takes the value less the rows reckoned before it in this same pass, so reckoning
// an unchanged line again gives the same figures.
void ReceiptItem::calculateDiscount()
{
    const double value = totalNoDiscount();
    const double sign = lineSign(value);
    double sum = 0;
    const int rows = m_discounts ? m_discounts->rows.size() : 0;
    for (int i = 0; i < rows; ++i) {
        auto *row = static_cast<DocumentItemDiscount *>(m_discounts->rows.at(i));
        const double percent = row->percent();
        double amount;
        if (!Money::isZero(percent)) {
            // A row's percent is positive for a reduction, hence the minus below. On 29.97 a 10 %
            // row comes to 299.7, rounded to 300 cents, so -3.00. A 5 % row after it on the
            // discounted value works on 26.97, comes to 134.85, rounded to 135 cents, so -1.35;
            // the sum is then -4.35.
            const double base = row->applyMode() == Discount::OnDiscounted ? value + sum : value;
            amount = -centsOf(percent * base) / 100;
        } else {
            // Dropping the row's own sign first keeps the result the same when the line is
            // reckoned again: a fixed 2 becomes -2 on a sale and +2 on a return.
            amount = -qAbs(row->amount()) * sign;
        }
        row->setAmount(amount);
        // A row puts the line's own percent out of use; otherwise discount() would add it on top
        // of the rows' sum.
        discountPercent = 0;
        sum += amount;
        if (documentItemId)
            row->insert(QStringLiteral("document_item_id"), documentItemId);
    }
    // Without rows the sum is 0, so an amount written directly into discountAmount lasts only
    // until the next reckoning.
    discountAmount = sum;
}

void ReceiptItem::turnDiscountRows()
{
    // A row's share and the stored reduction differ by the line's sign and a minus, so
    // the same turn goes both ways.
    if (!m_discounts)
        return;
    // The line value must have the same sign at both turns, so neither quantity nor price may
    // change sign between them. Copies share the rows, so a turn shows in each copy holding the
    // list and is undone once, not once per copy.
    const double sign = lineSign(totalNoDiscount());
    for (Record *row : qAsConst(m_discounts->rows)) {
        auto *discountRow = static_cast<DocumentItemDiscount *>(row);
        const double amount = discountRow->amount();
        if (!Money::isZero(amount))
            discountRow->setAmount(-amount * sign);
    }
}

void ReceiptItem::discountRowsToStored()
{
    turnDiscountRows();
}

void ReceiptItem::discountRowsFromStored()
{
    turnDiscountRows();
}

// Unlike clear(), this empties the shared list itself, so the rows go for each copy that holds it.
// The list object stays, and hasDiscounts() remains true.
void ReceiptItem::deleteDiscounts()
{
    if (m_discounts)
        m_discounts->deleteAll();
}

void ReceiptItem::applyDiscount(Discount *definition)
{
    if (!definition) {
        discountAmount = 0;
        deleteDiscounts();
        return;
    }
    // The row takes the definition's values and no pointer to it, so the caller may pass a
    // temporary Discount, as ReceiptItemsModel::applyDiscount does with its shares.
    auto *row = new DocumentItemDiscount;
    row->setName(definition->name());
    row->setDiscountId(definition->id());
    row->setPercent(definition->percent());
    row->setAmount(definition->amount());
    row->setApplyMode(definition->apply());
    row->insert(QStringLiteral("reference"), definition->reference());
    // Has to come before add(), or the new row would be deleted along with the earlier ones.
    if (definition->apply() == Discount::Replace)
        deleteDiscounts();
    discounts()->add(row);
    calculateDiscount();
}

QDebug operator<<(QDebug debug, const ReceiptItem &line)
{
    QDebugStateSaver saver(debug);
    debug << line.name() << line.itemId << line.price() << line.discount();
    return debug;
}
