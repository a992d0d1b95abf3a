#include "trade/documents/documentitem.h"
#include "db/jsontextwriter.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/taxexempt.h"
#include "db/taxexemptmodel.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QLocale>
#include <QSqlError>

#include <memory>

int DocumentItem::priceDecimal = 4;
int DocumentItem::quantityDecimal = 3;
int DocumentItem::discountDecimal = 2;
int DocumentItem::priceDecimalView = 2;
bool DocumentItem::mainPriceIsTaxed = false;
bool DocumentItem::discountOnQuantity = true;
bool DocumentItem::discountIsAmount = false;

namespace {
const QString kItemId = QStringLiteral("item_id");
const QString kQuantity = QStringLiteral("quantity");
const QString kPrice = QStringLiteral("price");
const QString kDiscount = QStringLiteral("discount");
const QString kDiscountPercent = QStringLiteral("discount_percent");
const QString kDelivery = QStringLiteral("delivery");
const QString kTaxExemptId = QStringLiteral("tax_exempt_id");
const QString kItemStockId = QStringLiteral("item_stock_id");


QVariant idOrNull(int id)
{
    return id ? QVariant(id) : QVariant();
}

QVariant trimmedOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

/// NaN and infinities never reach a line: the setter refuses them with a critical line.
bool acceptable(const char *setter, double value)
{
    if (Money::isFinite(value))
        return true;
    qCritical() << "document_item" << setter << "odbijena vrijednost" << value;
    return false;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The tax at `percent` on a wholesale value, rounded to `decimals` places.
double lineTaxOn(double percent, double value, int decimals)
{
    return Money::round(percent * value / 100, decimals);
}

// The line's price and value without tax at the tax rate `percent`: the rate is looked up
// once by the callers that need it twice (a total and its tax, over every line at each scan).
double linePriceTaxFreeAt(const DocumentItem &line, double percent)
{
    return Money::round(line.storedPrice() * 100 / (percent + 100), DocumentItem::priceDecimal);
}

double lineValueTaxFreeAt(const DocumentItem &line, double percent)
{
    return Money::round(linePriceTaxFreeAt(line, percent) * line.quantity() * (100 - line.discountPercent()) / 100,
                        DocumentItem::priceDecimal);
}
} // namespace

DocumentItem::DocumentItem()
    : discountModel(new DocumentItemDiscountModel)
{
    table = QStringLiteral("document_item");
}

DocumentItem::~DocumentItem()
{
    delete discountModel;
}

// ---- Fields ------------------------------------------------------------------------

int DocumentItem::itemId() const
{
    return value(kItemId).toInt();
}

void DocumentItem::setItemId(int itemId)
{
    insert(kItemId, itemId);
    if (const Item *article = item()) {
        insert(QStringLiteral("description"), article->name());
        insert(kPrice, article->price());
        if (const Tax *tax = article->tax()) {
            insert(QStringLiteral("tax_id"), tax->id());
            insert(QStringLiteral("tax_percent"), tax->percent());
        }
    } else {
        qCritical() << "Artikal nije pronadjen " << itemId << "Ne mogu da postavim cijenu, porez....";
        insert(QStringLiteral("description"), QString());
        insert(kPrice, QVariant());
        insert(QStringLiteral("tax_id"), QVariant());
        insert(QStringLiteral("tax_percent"), QVariant());
        applyDiscount(nullptr);
        return;
    }
    setCalculatedValues();
}

void DocumentItem::setDocumentId(int documentId)
{
    insert(QStringLiteral("document_id"), documentId);
}

QString DocumentItem::description() const
{
    const QString own = value(QStringLiteral("description")).toString();
    if (!own.isEmpty())
        return own;
    const Item *article = item();
    return article ? article->name() : QString();
}

void DocumentItem::setDescription(const QString &description)
{
    insert(QStringLiteral("description"), description);
}

double DocumentItem::quantity() const
{
    return value(kQuantity).toDouble();
}

void DocumentItem::setQuantity(double quantity)
{
    if (!acceptable("setQuantity", quantity))
        return;
    insert(kQuantity, Money::round(quantity, quantityDecimal));
    setCalculatedValues();
}

double DocumentItem::storedPrice() const
{
    return value(kPrice).toDouble();
}

void DocumentItem::setPrice(double price)
{
    if (!acceptable("setPrice", price))
        return;
    insert(kPrice, price);
    setCalculatedValues();
}

double DocumentItem::discount() const
{
    return value(kDiscount).toDouble();
}

double DocumentItem::discountPercent() const
{
    return value(kDiscountPercent).toDouble();
}

// 10 % of 3.49 is 0.35 after rounding to the cent, which is 10.03 % of the line: the
// screen shows the percent that was given.
double DocumentItem::shownDiscountPercent() const
{
    if (discountModel && discountModel->rows.size() == 1) {
        const auto *row = static_cast<const DocumentItemDiscount *>(discountModel->rows.first());
        if (!Money::isZero(row->percent()))
            return discountPercent() < 0 ? -qAbs(row->percent()) : qAbs(row->percent());
    }
    return discountPercent();
}

double DocumentItem::delivery() const
{
    return value(kDelivery).toDouble();
}

void DocumentItem::setDelivery(double delivery)
{
    if (!acceptable("setDelivery", delivery))
        return;
    double bounded = Money::round(delivery, quantityDecimal);
    if (bounded < 0)
        bounded = 0;
    if (bounded > quantity())
        bounded = quantity();
    insert(kDelivery, bounded);
}

int DocumentItem::taxExemptId() const
{
    return value(kTaxExemptId).toInt();
}

void DocumentItem::setTaxExemptId(int taxExemptId)
{
    insert(kTaxExemptId, idOrNull(taxExemptId));
    setCalculatedValues();
}

int DocumentItem::userId() const
{
    return value(QStringLiteral("user_id")).toInt();
}

void DocumentItem::setUserId(int userId)
{
    insert(QStringLiteral("user_id"), idOrNull(userId));
}

int DocumentItem::itemStockId() const
{
    return value(kItemStockId).toInt();
}

void DocumentItem::setItemStockId(int itemStockId)
{
    insert(kItemStockId, idOrNull(itemStockId));
}

int DocumentItem::bundleItemId() const
{
    return value(QStringLiteral("bundle_item_id")).toInt();
}

void DocumentItem::setBundleItemId(int bundleItemId)
{
    insert(QStringLiteral("bundle_item_id"), bundleItemId);
}

QString DocumentItem::size() const
{
    return value(QStringLiteral("size")).toString();
}

void DocumentItem::setSize(const QString &size)
{
    insert(QStringLiteral("size"), trimmedOrNull(size));
}

QString DocumentItem::color() const
{
    return value(QStringLiteral("color")).toString();
}

void DocumentItem::setColor(const QString &color)
{
    insert(QStringLiteral("color"), trimmedOrNull(color));
}

QString DocumentItem::batch() const
{
    return value(QStringLiteral("batch")).toString();
}

void DocumentItem::setBatch(const QString &batch)
{
    insert(QStringLiteral("batch"), trimmedOrNull(batch));
}

QString DocumentItem::dot() const
{
    return value(QStringLiteral("dot")).toString();
}

void DocumentItem::setDot(const QString &dot)
{
    insert(QStringLiteral("dot"), trimmedOrNull(dot));
}

QString DocumentItem::serial() const
{
    return value(QStringLiteral("serial")).toString();
}

void DocumentItem::setSerial(const QString &serial)
{
    insert(QStringLiteral("serial"), serial);
}

QDateTime DocumentItem::produced() const
{
    return value(QStringLiteral("produced")).toDateTime();
}

void DocumentItem::setProduced(const QDateTime &produced)
{
    insert(QStringLiteral("produced"), produced);
}

QDateTime DocumentItem::expires() const
{
    return value(QStringLiteral("expires")).toDateTime();
}

void DocumentItem::setExpires(const QDateTime &expires)
{
    insert(QStringLiteral("expires"), expires);
}

// ---- The article -------------------------------------------------------------------

Item *DocumentItem::item() const
{
    const int id = itemId();
    return id ? static_cast<Item *>(ItemModel::instance()->map.value(id)) : nullptr;
}

QString DocumentItem::itemCode() const
{
    const Item *article = item();
    return article ? article->code() : QString();
}

QString DocumentItem::measure() const
{
    const Item *article = item();
    return article ? article->measure() : QStringLiteral("kom");
}

double DocumentItem::itemTaxPercent() const
{
    const Item *article = item();
    const Tax *tax = article ? article->tax() : nullptr;
    return tax ? tax->percent() : 0;
}

QString DocumentItem::taxExemptCode() const
{
    const auto *exempt = static_cast<const TaxExempt *>(TaxExemptModel::instance()->map.value(taxExemptId()));
    return exempt ? exempt->code() : QString();
}

QString DocumentItem::taxCode() const
{
    QString code = QString::number(itemTaxPercent(), 'f', discountDecimal);
    const QString exempt = taxExemptCode();
    if (!exempt.isEmpty())
        code += QLatin1Char(' ') + exempt;
    return code;
}

// ---- Amounts -----------------------------------------------------------------------

double DocumentItem::wsPrice() const
{
    return linePriceTaxFreeAt(*this, itemTaxPercent());
}

double DocumentItem::priceTaxFree() const
{
    return wsPrice();
}

double DocumentItem::price() const
{
    if (mainPriceIsTaxed)
        return storedPrice();
    return (itemTaxPercent() + 100) * priceTaxFree() / 100;
}

double DocumentItem::taxedPrice() const
{
    return taxExemptId() ? priceTaxFree() : price();
}

double DocumentItem::totalNoDiscount() const
{
    return Money::round(price() * quantity(), priceDecimal);
}

double DocumentItem::wsValue() const
{
    return lineValueTaxFreeAt(*this, itemTaxPercent());
}

double DocumentItem::wsTax() const
{
    const double percent = itemTaxPercent();
    return lineTaxOn(percent, lineValueTaxFreeAt(*this, percent), priceDecimal);
}

double DocumentItem::wsTotal() const
{
    double sum = 0;
    double tax = 0;
    totalAndTax(&sum, &tax);
    return sum;
}

void DocumentItem::totalAndTax(double *total, double *taxValue) const
{
    const double percent = itemTaxPercent();
    const double value = lineValueTaxFreeAt(*this, percent);
    if (taxExemptId()) {
        *total = value;
        *taxValue = 0;
        return;
    }
    const double tax = lineTaxOn(percent, value, priceDecimal);
    *total = value + tax;
    *taxValue = tax;
}

double DocumentItem::total() const
{
    return wsTotal();
}

double DocumentItem::taxValue() const
{
    return taxExemptId() ? 0 : wsTax();
}

double DocumentItem::totalTaxFree() const
{
    return Money::round(quantity() * priceTaxFree() * (100 - discountPercent()) / 100, priceDecimal);
}

double DocumentItem::taxBase() const
{
    return totalTaxFree();
}

double DocumentItem::rtPrice() const
{
    return Money::round(storedPrice() * (100 - discountPercent()) / 100, priceDecimal);
}

double DocumentItem::rtTotal() const
{
    return Money::round(rtPrice() * quantity(), priceDecimal);
}

// The tax contained in the value with tax; an exempt line's value is that total less it.
double DocumentItem::rtTax() const
{
    return Money::round(rtTotal() * (1 - 1 / (itemTaxPercent() / 100 + 1)), priceDecimal);
}

double DocumentItem::rtValue() const
{
    return taxExemptId() ? rtTotal() - rtTax() : rtTotal();
}

void DocumentItem::setCalculatedValues()
{
    calculateDiscount();
    insert(QStringLiteral("total"), wsTotal());
    insert(QStringLiteral("tax_amount"), wsTax());
}

void DocumentItem::setTotal(double total)
{
    if (!acceptable("setTotal", total))
        return;
    const double current = this->total();
    const double q = quantity();
    if (Money::isZero(current) || Money::isZero(q)) {
        qCritical() << "document_item" << id() << "Ukupan iznos se ne moze postaviti na stavci bez iznosa ili kolicine"
                    << total;
        return;
    }
    setQuantity(Money::round(total / (current / q), quantityDecimal));
}

void DocumentItem::calculateTax()
{
    insert(QStringLiteral("tax_amount"), taxValue());
}

// ---- Discounts ---------------------------------------------------------------------

void DocumentItem::applyDiscount(Discount *discount)
{
    if (!discount) {
        discountModel->deleteAll();
        setCalculatedValues();
        return;
    }
    if (discount->itemId() != 0 && discount->itemId() != itemId()) {
        qWarning() << discount->name() << " je popust definisan za artikal " << discount->itemId()
                   << ", i ne moze primijeniti na artikal " << itemId();
        return;
    }
    auto *row = new DocumentItemDiscount;
    row->setName(discount->name());
    row->setDiscountId(discount->id());
    row->setPercent(discount->percent());
    row->setAmount(discount->amount());
    row->setApplyMode(discount->apply());
    row->insert(QStringLiteral("reference"), discount->reference());
    if (discount->apply() == Discount::Replace)
        discountModel->deleteAll();
    discountModel->add(row);
    setCalculatedValues();
}

void DocumentItem::setItemDiscount()
{
    const Item *article = item();
    if (!article) {
        qCritical() << "Nije pronadjen artikal na stavci " << id();
        return;
    }
    const int discountId = article->discountId();
    if (discountId == 0)
        return;
    auto *definition = static_cast<Discount *>(DiscountModel::instance()->map.value(discountId));
    if (!definition) {
        qCritical() << "Nije pronadjen popust " << discountId << "za primjenu na artiklu " << article->id()
                    << article->name();
        return;
    }
    applyDiscount(definition);
}

bool DocumentItem::canApplyDiscount(Discount *discount) const
{
    if (!discount)
        return true;
    if (discount->itemId() != 0 && discount->itemId() != itemId())
        return false;
    if (discount->collectionId() != 0) {
        const Item *article = item();
        return article && article->inCollection(discount->collectionId());
    }
    return true;
}

// Each percent row is reckoned on its own mode, from this pass alone, so reckoning an
// unchanged line again gives the same figures: modes 0 and 1 on the value before
// discounts, mode 2 on that value less the rows before it.
void DocumentItem::calculateDiscount()
{
    const double base = qAbs(totalNoDiscount());
    const int id = this->id();
    double sum = 0;
    for (Record *record : qAsConst(discountModel->rows)) {
        auto *row = static_cast<DocumentItemDiscount *>(record);
        double amount = row->amount();
        const double percent = row->percent();
        if (!Money::isZero(percent)) {
            const double rowBase = row->applyMode() == Discount::OnDiscounted ? base - sum : base;
            amount = Money::nearest(percent * rowBase) / 100.0;
        }
        row->setAmount(amount);
        sum += amount;
        if (id)
            row->insert(QStringLiteral("document_item_id"), id);
    }
    setDiscount(quantity() >= 0 ? sum : -sum);
}

void DocumentItem::setDiscount(double amount)
{
    if (!acceptable("setDiscount", amount))
        return;
    const double n = totalNoDiscount();
    if (Money::isZero(n)) {
        insert(kDiscount, 0);
        insert(kDiscountPercent, 0);
        return;
    }
    const double percent = Money::round(amount / n * 100, discountDecimal);
    double stored;
    if (discountIsAmount)
        stored = Money::round(amount, priceDecimal);
    else if (discountOnQuantity)
        stored = n * percent / 100;
    else
        stored = Money::round(price() * percent / 100, priceDecimal) * quantity();
    insert(kDiscount, stored);
    insert(kDiscountPercent, percent);
}

// ---- Stock -------------------------------------------------------------------------

void DocumentItem::applyItemStock(ItemStock *stock)
{
    if (!stock) {
        setItemStockId(0);
        setColor(QString());
        setSize(QString());
        setBatch(QString());
        setProduced(QDateTime());
        setExpires(QDateTime());
        setDot(QString());
        qCritical() << "Primijeni zalihe nullptr";
        return;
    }
    setItemStockId(stock->id());
    setColor(stock->color());
    setSize(stock->size());
    setBatch(stock->batch());
    setProduced(stock->produced());
    setExpires(stock->expires());
    setDot(stock->dot());
}

bool DocumentItem::matchStock(DocumentItem *other) const
{
    if (itemStockId() != other->itemStockId())
        return false;
    if (itemStockId() != 0)
        return true;
    return size() == other->size() && color() == other->color() && batch() == other->batch()
        && produced() == other->produced() && expires() == other->expires() && dot() == other->dot();
}

int DocumentItem::missingFlags(ItemStock *stock) const
{
    const Item *article = item();
    if (!article)
        return 0;
    const Item::Flags flags = article->flags();
    const QDateTime now = SystemClock::now();
    const int stockId = stock ? stock->id() : itemStockId();
    const QDateTime made = stock ? stock->produced() : produced();
    const QDateTime expiry = stock ? stock->expires() : expires();
    int missing = 0;
    if (flags.testFlag(Item::Stock) && stockId == 0)
        missing |= Item::Stock;
    if (flags.testFlag(Item::Size) && (stock ? stock->size() : size()).isEmpty())
        missing |= Item::Size;
    if (flags.testFlag(Item::Color) && (stock ? stock->color() : color()).isEmpty())
        missing |= Item::Color;
    if (flags.testFlag(Item::Batch) && (stock ? stock->batch() : batch()).isEmpty())
        missing |= Item::Batch;
    if (flags.testFlag(Item::Serial) && (stock ? stock->serial() : serial()).isEmpty())
        missing |= Item::Serial;
    if (flags.testFlag(Item::Produced) && (made.isNull() || made.secsTo(now) < 0))
        missing |= Item::Produced;
    if (flags.testFlag(Item::Expires) && (expiry.isNull() || expiry.secsTo(now) > 0))
        missing |= Item::Expires;
    if (flags.testFlag(Item::DOT) && (stock ? stock->dot() : dot()).isEmpty())
        missing |= Item::DOT;
    return missing;
}

QString DocumentItem::stockInfo() const
{
    const QLocale locale = QLocale::system();
    QStringList parts;
    for (const QString &text : { color(), size(), batch(), dot() }) {
        if (!text.isEmpty())
            parts << text;
    }
    if (!produced().isNull())
        parts << QLatin1Char('+') + locale.toString(produced(), QLocale::ShortFormat);
    if (!expires().isNull())
        parts << QLatin1Char('-') + locale.toString(expires(), QLocale::ShortFormat);
    if (parts.isEmpty())
        return QString();
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

void DocumentItem::validate()
{
    setError(kPrice, price() < -1e-12 ? QVariant(tr("Neispravna cijena")) : QVariant());

    const double d = discount();
    const double n = totalNoDiscount();
    const bool equal = qAbs(d - n) * 1e12 <= qMin(qAbs(d), qAbs(n));
    setError(kDiscount, d > n && !equal ? QVariant(tr("Popust ne može biti veći od iznosa")) : QVariant());

    QStringList messages;
    const Item *article = item();
    const Item::Flags flags = article ? article->flags() : Item::Flags();
    if (flags.testFlag(Item::Stock) && itemStockId() == 0)
        messages << tr("Nisu odabrane zalihe (id)");
    if (flags.testFlag(Item::Size) && size().isEmpty())
        messages << tr("Nije odabrana veličina");
    if (flags.testFlag(Item::Color) && color().isEmpty())
        messages << tr("Nije odabrana boja");
    if (flags.testFlag(Item::Batch) && batch().isEmpty())
        messages << tr("Nije unesena serija");
    if (flags.testFlag(Item::Serial) && serial().isEmpty())
        messages << tr("Nije unesen serijski broj");
    if (flags.testFlag(Item::Expires) && !expires().isValid())
        messages << tr("Nije unesen ispravan datum isteka");
    if (!produced().isNull() && produced().date() > SystemClock::now().date())
        messages << tr("Datum proizvodnje ne može biti u budućnosti");
    if (flags.testFlag(Item::Produced) && !produced().isValid())
        messages << tr("Datum proizvodnje nije ispravan");
    if (flags.testFlag(Item::DOT) && dot().isEmpty())
        messages << tr("Nije unesen DOT");
    if (flags.testFlag(Item::DOT) && dot().size() != 4)
        messages << tr("Nije unesen ispravan DOT");
    setError(kItemStockId, messages.isEmpty() ? QVariant() : QVariant(messages.join(QLatin1Char('\n'))));
}

void DocumentItem::autoSelectStock()
{
    // Lots are told apart by the article's id: a line without its article picks none.
    if (!item())
        return;
    std::unique_ptr<ItemStockModel> lots(ItemStockModel::instance()->itemStock(itemId()));
    for (Record *record : qAsConst(lots->rows)) {
        auto *lot = static_cast<ItemStock *>(record);
        if (lot->size() == size() && lot->color() == color() && lot->batch() == batch()
            && lot->produced() == produced() && lot->expires() == expires() && lot->dot() == dot()) {
            setItemStockId(lot->id());
            return;
        }
    }
}

// ---- Persistence -------------------------------------------------------------------

void DocumentItem::loadRecord(QSqlRecord row)
{
    Record::loadRecord(row);
    if (!discountModel)
        discountModel = new DocumentItemDiscountModel;
    discountModel->load(id());
}

bool DocumentItem::isModified()
{
    for (Record *row : qAsConst(discountModel->rows)) {
        if (row->isModified())
            return true;
    }
    return Record::isModified();
}

void DocumentItem::dbDetach()
{
    Record::dbDetach();
    for (Record *row : qAsConst(discountModel->rows))
        row->dbDetach();
}

bool DocumentItem::dbSave()
{
    if (!Record::dbSave())
        return false;
    discountModel->setDocumentItemId(id());
    for (Record *row : qAsConst(discountModel->rows)) {
        const int before = row->id();
        if (!row->dbSave())
            return false;
        if (row->id() != before) {
            if (discountModel->map.value(before) == row)
                discountModel->map.remove(before);
            discountModel->map.insert(row->id(), row);
        }
    }
    discountModel->dbSaveErrorCount();
    return discountModel->errorCount == 0;
}

bool DocumentItem::dbDelete()
{
    if (saveState() == New)
        return Record::dbDelete();
    const int lineId = id();
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("DELETE FROM document_item_discount WHERE document_item_id = ?"));
    query.addBindValue(lineId);
    if (!query.exec()) {
        lastError = QStringLiteral(" greska brisanja popusta stavke ") + QString::number(lineId) + QLatin1Char(' ')
            + query.lastError().text();
        qWarning() << table << lastError;
        return false;
    }
    if (Record::dbDelete())
        return true;
    // Deleted by someone else in the meantime (another till, a merge on the server): the
    // row is gone as wanted, and a save that carries the delete must not fail on it.
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE id = ?"));
    query.addBindValue(lineId);
    if (!query.exec() || !query.next() || query.value(0).toInt() != 0)
        return false;
    values.clear();
    changes.clear();
    return true;
}

QJsonObject DocumentItem::toJsonObject() const
{
    QJsonObject json = Record::toJsonObject();
    QJsonArray discounts;
    for (const Record *row : qAsConst(discountModel->rows))
        discounts.append(row->toJsonObject());
    json.insert(QStringLiteral("documentItemDiscount"), discounts);
    if (taxExemptId() != 0)
        json.insert(QStringLiteral("tax_exempt_code"), taxExemptCode());
    if (!mainPriceIsTaxed)
        json.insert(QStringLiteral("basePrice"), priceTaxFree());
    json.insert(QStringLiteral("total"), total());
    return json;
}

QString DocumentItem::jsonText(bool maskSecrets) const
{
    // toJsonObject's members written straight away: every saved line's debug line shows them.
    QMap<QString, QString> extra;
    QString discounts = QStringLiteral("[");
    for (const Record *row : qAsConst(discountModel->rows)) {
        if (discounts.size() > 1)
            discounts += QLatin1Char(',');
        discounts += row->jsonText(false);
    }
    discounts += QLatin1Char(']');
    extra.insert(QStringLiteral("documentItemDiscount"), discounts);
    if (taxExemptId() != 0)
        JsonTextWriter::appendString(extra[QStringLiteral("tax_exempt_code")], taxExemptCode());
    if (!mainPriceIsTaxed)
        JsonTextWriter::appendDouble(extra[QStringLiteral("basePrice")], priceTaxFree());
    JsonTextWriter::appendDouble(extra[QStringLiteral("total")], total());
    return columnsJsonText(maskSecrets, extra);
}

QDebug operator<<(QDebug debug, const DocumentItem &line)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "StavkaDokumenta: " << line.id() << ' ' << line.description() << ' ' << line.quantity()
                    << " * " << line.price() << " - " << line.discount();
    return debug;
}
