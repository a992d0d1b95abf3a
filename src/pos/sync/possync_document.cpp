// Loading a document the server sent into a local document.
#include "possync.h"

#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {
/// Every captured list of `text` that `links` finds, split at `separator`.
QStringList capturedLists(const QRegularExpression &links, const QString &text, const QString &separator)
{
    QStringList pieces;
    auto matches = links.globalMatch(text);
    while (matches.hasNext())
        pieces += matches.next().captured(1).split(separator);
    return pieces;
}

void warnMember(const QString &who, const QString &name, const QString &shown)
{
    qWarning().noquote() << who << QStringLiteral("Neispravna vrijednost polja \"%1\": %2").arg(name, shown);
}

/// A line's or a payment's member that the back office sends as a JSON number or as text,
/// whichever its version writes. Missing or null reads as nothing; any other kind of
/// value is logged with the member's name and reads as nothing too.
QVariant eitherWay(const QJsonObject &element, const QString &name, const QString &who)
{
    const QJsonValue value = element.value(name);
    if (value.isDouble() || value.isString())
        return value.toVariant();
    if (!value.isUndefined() && !value.isNull())
        warnMember(who, name, QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact)));
    return QVariant();
}

/// `eitherWay` as a number; a text that is no number is logged and reads as 0.
double numberEitherWay(const QJsonObject &element, const QString &name, const QString &who)
{
    const QVariant value = eitherWay(element, name, who);
    if (value.type() == QVariant::Double)
        return value.toDouble();
    const QString text = value.toString().trimmed();
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok && !text.isEmpty())
        warnMember(who, name, text);
    return ok ? number : 0;
}

int idEitherWay(const QJsonObject &element, const QString &name, const QString &who)
{
    return qRound(numberEitherWay(element, name, who));
}

QString textEitherWay(const QJsonObject &element, const QString &name, const QString &who)
{
    return eitherWay(element, name, who).toString();
}
} // namespace

void PosSync::loadDocumentFromJson(Document *doc, QJsonObject e)
{
    if (!doc)
        return;
    QString description = doc->description();
    QString note = doc->note();
    const QString id = QString::number(e.value(QStringLiteral("id")).toInt());
    const int typeId = e.value(QStringLiteral("type_id")).toInt();
    // Server document ids and codes already linked to this document.
    const QRegularExpression links(typeId ? QStringLiteral("#\\[([ \\d,-]+)\\]") : QStringLiteral("!\\[([ \\d,-]+)\\]"));
    QStringList ids;
    QStringList codes;
    if (typeId) {
        ids = capturedLists(links, description, QStringLiteral(","));
        codes = capturedLists(links, note, QStringLiteral(", "));
    }
    if (ids.contains(id)) {
        setLastError(tr("Dokument %1 je već pridružen").arg(id));
        return;
    }
    ids.append(id);
    ids.removeAll(QString());
    codes.append(e.value(QStringLiteral("code")).toVariant().toString());
    codes.removeAll(QString());
    description.remove(links);
    description += (typeId ? QStringLiteral("#[") : QStringLiteral("![")) + ids.join(QLatin1Char(',')) + QLatin1Char(']');
    doc->setDescription(description);
    note.remove(links);
    if (typeId && !codes.isEmpty())
        note += QStringLiteral("#[") + codes.join(QStringLiteral(", ")) + QLatin1Char(']');
    doc->setNote(note);

    const int customer = e.value(QStringLiteral("customer_id")).toInt();
    // The back office's partner unknown here: the sale goes on without a customer, and the
    // cashier, told so, can choose one before closing.
    bool customerDropped = false;
    if (customer == 0) {
        doc->setCustomerId(0);
    } else {
        Subject partner;
        partner.dbSelect(customer);
        if (partner.id() != customer) {
            qCritical() << objectName() << "Klijent nije pronadjen " << customer;
            doc->setCustomerId(0);
            customerDropped = true;
        } else if (doc->customerId() && doc->customerId() != customer) {
            qCritical() << objectName() << tr("Dokument %1 odbijen, razlicit kupac ").arg(id);
            return;
        } else if (!doc->customerId()) {
            doc->setCustomerId(customer);
        }
    }
    if (const int number = e.value(QStringLiteral("number")).toInt())
        doc->insert(QStringLiteral("number"), number);
    if (e.contains(QStringLiteral("status")))
        doc->insert(QStringLiteral("status"), e.value(QStringLiteral("status")).toVariant().toString());
    if (const int remote = e.value(QStringLiteral("remote_id")).toInt())
        doc->insert(QStringLiteral("remote_id"), remote);
    const QString code = e.value(QStringLiteral("code")).toVariant().toString();
    if (!code.isEmpty() && typeId == 1)
        doc->insert(QStringLiteral("code"), code);
    if (!doc->note().isEmpty())
        doc->insert(QStringLiteral("note"), doc->note() + QLatin1Char('\n'));
    doc->insert(QStringLiteral("note"), doc->note() + e.value(QStringLiteral("note")).toVariant().toString());

    for (const QJsonValue &value : e.value(QStringLiteral("documentItem")).toArray()) {
        const QJsonObject element = value.toObject();
        const int itemId = idEitherWay(element, QStringLiteral("item_id"), objectName());
        const auto *item = static_cast<Item *>(itemModel()->map.value(itemId));
        if (!item) {
            setLastError(tr("Nije pronadjen artikal %1").arg(itemId));
            continue;
        }
        auto *line = new DocumentItem;
        line->setTaxExemptId(doc->taxExemptId());
        line->setQuantity(1);
        line->setItemStockId(idEitherWay(element, QStringLiteral("item_stock_id"), objectName()));
        line->setItemId(itemId);
        line->setQuantity(numberEitherWay(element, QStringLiteral("quantity"), objectName()));
        line->setDot(textEitherWay(element, QStringLiteral("dot"), objectName()));
        line->setBatch(textEitherWay(element, QStringLiteral("batch"), objectName()));
        line->setProduced(QDateTime::fromString(textEitherWay(element, QStringLiteral("produced"), objectName()), Qt::ISODate));
        line->setExpires(QDateTime::fromString(textEitherWay(element, QStringLiteral("expires"), objectName()), Qt::ISODate));
        const double price = numberEitherWay(element, QStringLiteral("price"), objectName());
        if (QString::number(price, 'f', 2) != QString::number(item->price(), 'f', 2)) {
            qWarning() << objectName()
                       << tr("Cijena artikla %1 od %2 nije ista kao na uvezenom dokumentu %3, koristim poslatu cijenu")
                              .arg(item->name())
                              .arg(item->price())
                              .arg(element.value(QStringLiteral("price")).toString());
            line->setPrice(price);
        }
        const double discount = numberEitherWay(element, QStringLiteral("discount"), objectName());
        if (qAbs(discount) > 1e-12) {
            if (const Discount *base = discountModel()->defaultDiscount()) {
                // The default discount as an amount that replaces the line's discounts. It
                // is built apart: taking the percent out of the shared record would lose it
                // there for good (dropping pending changes does not bring a removed value back).
                Discount amountOff;
                amountOff.insert(QStringLiteral("id"), base->id());
                amountOff.insert(QStringLiteral("name"), base->name());
                amountOff.insert(QStringLiteral("reference"), base->reference());
                amountOff.setApply(Discount::Replace);
                amountOff.setAmount(discount);
                line->applyDiscount(&amountOff);
            } else {
                qWarning() << objectName() << "Nije definisan podrazumijevani popust; popust stavke nije primijenjen";
            }
        }
        doc->documentItemModel->merge(line);
    }
    for (const QJsonValue &value : e.value(QStringLiteral("documentPayment")).toArray()) {
        const QJsonObject element = value.toObject();
        auto *type = static_cast<PaymentType *>(
            paymentTypeModel()->map.value(element.value(QStringLiteral("payment_type_id")).toInt()));
        // A payment the till cannot name would be booked as nothing in particular.
        if (!type) {
            qWarning() << objectName() << "Nepoznata vrsta placanja" << element.value(QStringLiteral("payment_type_id")).toInt();
            continue;
        }
        Document *current = document();
        if (!current)
            break;
        auto *payment = new DocumentPayment;
        payment->setReceived(numberEitherWay(element, QStringLiteral("price"), objectName()));
        payment->setPaymentType(type);
        current->documentPaymentModel->merge(payment);
    }
    if (!doc->isValid())
        qWarning() << objectName() << tr("Učitani dokument (json) nije validan");
    if (!saveCurrent())
        qWarning() << objectName() << tr("Učitani dokument (json) nije sačuvan");
    verifyItems(doc);
    emit documentChanged(doc);
    if (customerDropped)
        emit cashierNotice(QStringLiteral("Kupac uklonjen: nije pronađen u lokalnoj bazi"));
}
