// A whole document as one JSON object: what the back-office server, the e-fiscal
// registration and the access client exchange.
#include "trade/documents/document.h"

#include "db/fiscal.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/address.h"
#include "trade/partners/citymodel.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>

namespace {
// Keeps the row order; a model without rows gives an empty array, so its key is still written.
template <class Model>
QJsonArray rowsOf(const Model *model)
{
    QJsonArray array;
    for (const Record *row : qAsConst(model->rows))
        array.append(row->toJsonObject());
    return array;
}

/// The name of city `cityId`, or false when the city model lacks it.
bool cityName(int cityId, QString *name)
{
    const Record *city = CityModel::instance()->map.value(cityId);
    if (!city)
        return false;
    *name = city->value(QStringLiteral("name")).toString();
    return true;
}

/// The documents this thread is writing right now.
QSet<int> &beingWritten()
{
    // Holds the documents whose reference is being followed further up the call chain. With one
    // set per thread, two threads writing the same document do not cut each other's references
    // short.
    thread_local QSet<int> ids;
    return ids;
}
} // namespace

QJsonObject Document::toJsonObject() const
{
    QJsonObject object = Record::toJsonObject();
    object.insert(QStringLiteral("documentGraph"), rowsOf(documentGraphModel));
    object.insert(QStringLiteral("documentItem"), rowsOf(documentItemModel));
    object.insert(QStringLiteral("documentPayment"), rowsOf(documentPaymentModel));
    object.insert(QStringLiteral("documentInstallment"), rowsOf(installmentModel));
    object.insert(QStringLiteral("access"), rowsOf(accessModel));
    // A chain of references that comes back to a document being written writes it once
    // more, without its reference.
    const bool repeated = id() != 0 && beingWritten().contains(id());
    if (documentOptionId() != 0 && !repeated) {
        // The id must be in the set before the nested call and out of it afterwards, or later JSON
        // from this thread would lack the reference. If 5 refers to 7 and 7 back to 5, the result
        // nests 5, 7 and a last 5 without a reference. An unsaved document, id 0, never counts as
        // repeated.
        beingWritten().insert(id());
        Document referred;
        referred.dbSelect(documentId());
        object.insert(QStringLiteral("document"), referred.toJsonObject());
        beingWritten().remove(id());
    }
    object.insert(QStringLiteral("fiscal"), fiscal->toJsonObject());
    // Without a customer the key is absent, whereas `deliveryAddress` and `contact` are written
    // even when empty.
    if (const Subject *subject = customer())
        object.insert(QStringLiteral("customer"), subject->toJsonObject());
    object.insert(QStringLiteral("deliveryAddress"), deliveryAddressJson());
    object.insert(QStringLiteral("contact"), contactJson());
    object.insert(QStringLiteral("total"), documentItemModel->total());
    object.insert(QStringLiteral("total_exempt"), documentItemModel->totalExempt());
    return object;
}

QString Document::jsonText(bool maskSecrets) const
{
    return jsonTextOf(toJsonObject(), maskSecrets);
}

QJsonObject Document::deliveryAddressJson() const
{
    const int addressId = deliveryAddressId();
    if (addressId == 0)
        return QJsonObject();
    Address address;
    address.dbSelect(addressId);
    const int cityId = address.value(QStringLiteral("city_id")).toInt();
    QString city;
    // An unknown city is logged but does not stop the export; the `city` key is still added.
    if (!cityName(cityId, &city))
        qCritical() << objectName() << "Nije pronadjen gradu id " << cityId;
    address.insert(QStringLiteral("city"), city);
    return address.toJsonObject();
}

QJsonObject Document::contactJson() const
{
    const int contactId = this->contactId();
    if (contactId == 0)
        return QJsonObject();
    Record contact;
    contact.table = QStringLiteral("contact");
    contact.dbSelect(contactId);
    // A contact that yields no fields gives an empty object, and an unknown city adds no `city`
    // key, unlike in the address.
    if (contact.isEmpty())
        return QJsonObject();
    QString city;
    if (cityName(contact.value(QStringLiteral("city_id")).toInt(), &city))
        contact.insert(QStringLiteral("city"), city);
    return contact.toJsonObject();
}

// Takes what fits and skips the rest field by field, so one bad value does not lose the others.
// Payments, installments and graph rows are written by `toJsonObject` but not read back here.
void Document::loadJsonObject(QJsonObject object)
{
    if (object.isEmpty())
        return;
    // Only the table's columns become fields: the composite members would otherwise stay
    // on the record as stale fields and travel back in its next JSON.
    const QStringList columns = Record::fields(table);
    QJsonObject own;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!columns.contains(it.key()))
            continue;
        // A document that has an id keeps it: with id 12, a JSON id of 15 is skipped and the other
        // fields still load. One with id 0 takes the id from the JSON.
        if (it.key() == QLatin1String("id") && id() != 0 && it.value().toVariant().toInt() != id()) {
            qWarning() << objectName() << "JSON id ne mijenja sacuvani dokument" << id() << it.value();
            continue;
        }
        if (!fitsColumn(it.key(), it.value())) {
            qWarning() << objectName() << "JSON polje nije odgovarajuceg tipa, preskacem" << it.key() << it.value();
            continue;
        }
        own.insert(it.key(), it.value());
    }
    Record::loadJsonObject(own);
    // A missing key leaves the present rows alone, so a partial object can update just the
    // document's own fields.
    if (object.contains(QStringLiteral("documentItem")))
        documentItemModel->loadJsonArray(object.value(QStringLiteral("documentItem")).toArray());
    if (object.contains(QStringLiteral("access")))
        accessModel->loadJsonArray(object.value(QStringLiteral("access")).toArray());
    if (object.contains(QStringLiteral("fiscal")))
        fiscal->loadJsonObject(object.value(QStringLiteral("fiscal")).toObject());
}

bool Document::fitsColumn(const QString &column, const QJsonValue &value) const
{
    if (value.isNull() || value.isUndefined())
        return true;
    if (value.isArray() || value.isObject())
        return false;
    const int type = Record::fieldMetaType(table, column);
    if (type == QMetaType::UnknownType)
        return true;
    // The conversion is tried on a copy, since `convert` changes its object; the caller stores the
    // original value. For an integer column the text "12" fits and "abc" does not.
    QVariant v = value.toVariant();
    return v.convert(type);
}
