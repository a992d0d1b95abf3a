/*
 * Stands in for a fiscal invoice service over HTTP in tests. Requests reach answer(), where the
 * chosen mode can fail them before the path is looked at; otherwise they go to the status, PIN or
 * invoice handler. The tax rates in m_rates feed both the status body and the label check on
 * invoices, and wrong PINs counted by pinAnswer() make invoiceAnswer() refuse until unlock(). An
 * invoice is checked step by step, and the first failure ends it with a numbered error.
 */
#include "sdcdevice.h"

#include <QJsonDocument>
#include <QDateTime>
#include <QJsonObject>
#include <QtMath>

namespace {
const QByteArray kSdcBase = "/api/v3/";

// The numeric code is wrapped in an array beside the property it concerns, for example
// {"property":"items","errors":[2800]} inside "modelState".
QByteArray sdcRefusal(const QString &message, int code, const QString &property = QString())
{
    QJsonObject error;
    error.insert(QStringLiteral("property"), property);
    error.insert(QStringLiteral("errors"), QJsonArray{code});
    QJsonObject body;
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("modelState"), QJsonArray{error});
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

bool sdcAmount(const QJsonValue &value, double *out)
{
    // Amounts must be JSON strings with a decimal point: "12.50" passes, while the number 12.5 and
    // the text "12,50" are refused.
    if (!value.isString())
        return false;
    bool ok = false;
    *out = value.toString().toDouble(&ok);
    return ok;
}
} // namespace

SdcDevice::SdcDevice(QObject *parent)
    : QObject(parent)
    , m_rates({{QStringLiteral("VAT"), 0, QStringLiteral("Ђ"), 20},
               {QStringLiteral("VAT"), 0, QStringLiteral("Е"), 10},
               {QStringLiteral("Oslobođeno"), 2, QStringLiteral("Г"), 0}})
{
    m_server.setResponder([this](const HttpTestServer::Request &request) { return answer(request); });
}

bool SdcDevice::start()
{
    return m_server.listen();
}

QString SdcDevice::url() const
{
    return m_server.url(QString::fromLatin1(kSdcBase));
}

// A status other than 0 replaces the whole invoice handling, lock checks included; 0 brings normal
// checking back.
void SdcDevice::setInvoiceAnswer(int status, const QByteArray &body)
{
    m_invoiceStatus = status;
    m_invoiceBody = body;
}

void SdcDevice::unlock()
{
    m_wrongPins = 0;
}

QList<HttpTestServer::Request> SdcDevice::requests(const QString &path) const
{
    QList<HttpTestServer::Request> out;
    for (const HttpTestServer::Request &request : m_server.requests()) {
        // The path is given without the base, so "invoices" finds "/api/v3/invoices". The whole
        // path must match, not just its start.
        if (request.path == kSdcBase + path.toUtf8())
            out.append(request);
    }
    return out;
}

HttpTestServer::Answer SdcDevice::answer(const HttpTestServer::Request &request)
{
    HttpTestServer::Answer out;
    // Modes come before routing, so a stall or a hang-up hits every path. SecureElementLocked
    // passes through here because only invoices are refused for it; status and PIN requests still
    // work.
    switch (m_mode) {
    case Stall:
        out.action = HttpTestServer::Answer::Stall;
        return out;
    case HangUp:
        out.action = HttpTestServer::Answer::HangUp;
        return out;
    case HtmlError:
        out.status = 500;
        out.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
        return out;
    case EmptyOk:
        return out;
    case Normal:
    case SecureElementLocked:
        break;
    }
    if (!request.path.startsWith(kSdcBase)) {
        out.status = 404;
        return out;
    }
    const QByteArray path = request.path.mid(kSdcBase.size());
    if (path == "attention" && request.method == "GET")
        return out;
    if (path == "status" && request.method == "GET") {
        out.body = m_statusBody.isEmpty() ? statusBody() : m_statusBody;
        return out;
    }
    if (path == "pin" && request.method == "POST")
        return pinAnswer(request.body);
    if (path == "invoices" && request.method == "POST")
        return invoiceAnswer(request.body);
    // A known path with the wrong method ends up here too, such as a GET of "invoices".
    out.status = 404;
    return out;
}

QByteArray SdcDevice::statusBody() const
{
    QJsonArray categories;
    QStringList seen;
    // Each category is built when its first rate is met, and the inner loop then collects all
    // rates of that name. The initial table gives "VAT" with 20 and 10 as orderId 1, then the
    // exempt category as 2. The category type comes from that first rate.
    for (const Rate &rate : m_rates) {
        if (seen.contains(rate.category))
            continue;
        seen.append(rate.category);
        QJsonArray rates;
        for (const Rate &r : m_rates) {
            if (r.category == rate.category)
                rates.append(QJsonObject{{QStringLiteral("label"), r.label}, {QStringLiteral("rate"), r.rate}});
        }
        categories.append(QJsonObject{{QStringLiteral("name"), rate.category},
                                      {QStringLiteral("categoryType"), rate.categoryType},
                                      {QStringLiteral("taxRates"), rates},
                                      {QStringLiteral("orderId"), categories.size() + 1}});
    }
    QJsonObject current{{QStringLiteral("validFrom"), QStringLiteral("2026-01-01T00:00:00")},
                        {QStringLiteral("groupId"), 7},
                        {QStringLiteral("taxCategories"), categories}};
    // The current group is also the only entry in allTaxRates, so both lists agree whatever rates
    // are set.
    QJsonObject status{{QStringLiteral("isPinRequired"), true},
                       {QStringLiteral("sdcDateTime"), QStringLiteral("2026-12-17T10:00:00")},
                       {QStringLiteral("uid"), QStringLiteral("TEST1234")},
                       {QStringLiteral("currentTaxRates"), current},
                       {QStringLiteral("allTaxRates"), QJsonArray{current}}};
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

HttpTestServer::Answer SdcDevice::pinAnswer(const QByteArray &body)
{
    HttpTestServer::Answer out;
    if (!m_pinBody.isEmpty()) {
        out.body = m_pinBody;
        return out;
    }
    QByteArray code;
    // The order decides the code: a missing card hides a lock, and a locked card refuses even the
    // right PIN.
    if (!m_cardPresent)
        code = "1300";
    else if (locked())
        code = "2110";
    else if (QString::fromUtf8(body) != m_pin)
        code = ++m_wrongPins >= pinTries ? "2110" : "2100";
    else
        code = "0100";
    // The answer is a JSON string, quotes included, which keeps the leading zero of 0100. Failures
    // differ only in this code, as the HTTP status is not touched.
    out.body = '"' + code + '"';
    return out;
}

HttpTestServer::Answer SdcDevice::invoiceAnswer(const QByteArray &body)
{
    // Cleared on every call, so a test sees the problem of the latest invoice only.
    problems.clear();
    HttpTestServer::Answer out;
    if (m_invoiceStatus) {
        out.status = m_invoiceStatus;
        out.body = m_invoiceBody;
        return out;
    }
    // Records the problem for the test and fills in the 400 answer in one step, so that each check
    // can simply return it. The recorded text reads like "Invalid Field Value (payment[0])".
    auto refuse = [&](const QString &message, int code, const QString &property = QString()) {
        problems.append(message + QStringLiteral(" (") + property + QStringLiteral(")"));
        out.status = 400;
        out.body = sdcRefusal(message, code, property);
        return out;
    };
    if (m_mode == SecureElementLocked)
        return refuse(QStringLiteral("Secure Element is locked"), 2210);
    if (m_wrongPins >= pinTries)
        return refuse(QStringLiteral("Card Locked"), 2110);
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    // Text that cannot be parsed yields a null document, so this one test covers broken JSON as
    // well as a top-level array.
    if (!document.isObject())
        return refuse(QStringLiteral("Invalid Data Format"), 2806);
    const QJsonObject request = document.object();
    if (!request.value(QStringLiteral("dateAndTimeOfIssue")).isString()
        || !QDateTime::fromString(request.value(QStringLiteral("dateAndTimeOfIssue")).toString(), Qt::ISODate).isValid())
        return refuse(QStringLiteral("Invalid Field Value"), 2805, QStringLiteral("dateAndTimeOfIssue"));
    for (const char *member : {"invoiceType", "transactionType"}) {
        const QJsonValue value = request.value(QLatin1String(member));
        // toInt() gives 0 for a fractional number, so without the qFloor() comparison 0.5 would
        // pass as type 0.
        if (!value.isDouble() || value.toDouble() != qFloor(value.toDouble()) || value.toInt() < 0 || value.toInt() > 1)
            return refuse(QStringLiteral("Invalid Field Value"), 2805, QLatin1String(member));
    }
    if (!request.value(QStringLiteral("items")).isArray())
        return refuse(QStringLiteral("A mandatory invoice request field is missing"), 2800, QStringLiteral("items"));
    if (!request.value(QStringLiteral("payment")).isArray())
        return refuse(QStringLiteral("A mandatory invoice request field is missing"), 2800, QStringLiteral("payment"));
    // Labels come from m_rates, so a status body preset by a test does not change which labels are
    // accepted.
    QStringList labels;
    for (const Rate &rate : qAsConst(m_rates))
        labels.append(rate.label);
    double total = 0;
    const QJsonArray items = request.value(QStringLiteral("items")).toArray();
    for (int i = 0; i < items.size(); ++i) {
        // An entry that is not an object turns into an empty one and is refused at the name check.
        const QJsonObject item = items.at(i).toObject();
        const QString at = QStringLiteral("items[%1]").arg(i);
        if (!item.value(QStringLiteral("name")).isString())
            return refuse(QStringLiteral("Invalid Field Value"), 2805, at + QStringLiteral(".name"));
        double quantity = 0, unitPrice = 0, amount = 0;
        if (!sdcAmount(item.value(QStringLiteral("quantity")), &quantity)
            || !sdcAmount(item.value(QStringLiteral("unitPrice")), &unitPrice)
            || !sdcAmount(item.value(QStringLiteral("totalAmount")), &amount))
            return refuse(QStringLiteral("Invalid Data Format"), 2806, at);
        // The unit price is rounded, so the allowed difference grows with the quantity: 3 at 3.33
        // against 10.00 is off by 0.01 with 0.03 allowed. For quantities up to 1 the limit stays
        // at 0.01.
        if (qAbs(quantity * unitPrice - amount) > 0.01 * qMax(1.0, qAbs(quantity)))
            return refuse(QStringLiteral("Field Out Of Range"), 2804, at + QStringLiteral(".totalAmount"));
        const QJsonArray itemLabels = item.value(QStringLiteral("labels")).toArray();
        // Labels that are missing or not an array also read as an empty list and get this error.
        if (itemLabels.isEmpty())
            return refuse(QStringLiteral("List of items or the list of tax labels Too Short"), 2807, at);
        for (const QJsonValue &label : itemLabels) {
            if (!labels.contains(label.toString()))
                return refuse(QStringLiteral("Invalid tax labels"), 2310, at + QStringLiteral(".labels"));
        }
        total += amount;
    }
    double paid = 0;
    const QJsonArray payments = request.value(QStringLiteral("payment")).toArray();
    for (int i = 0; i < payments.size(); ++i) {
        const QJsonObject payment = payments.at(i).toObject();
        const QJsonValue type = payment.value(QStringLiteral("paymentType"));
        // Payment amounts are JSON numbers, unlike the item amounts, which must be strings.
        if (!payment.value(QStringLiteral("amount")).isDouble() || !type.isDouble() || type.toInt() < 0
            || type.toInt() > 6)
            return refuse(QStringLiteral("Invalid Field Value"), 2805, QStringLiteral("payment[%1]").arg(i));
        paid += payment.value(QStringLiteral("amount")).toDouble();
    }
    // Counted only after every check has passed, so refused invoices leave no gap in the numbers.
    // The first accepted one gets the counter "1/1ПП" and the number "TEST1234-TEST1234-1".
    ++m_invoices;
    QJsonObject result{
        {QStringLiteral("requestedBy"), QStringLiteral("TEST1234")},
        {QStringLiteral("signedBy"), QStringLiteral("TEST1234")},
        {QStringLiteral("sdcDateTime"), request.value(QStringLiteral("dateAndTimeOfIssue"))},
        {QStringLiteral("invoiceCounter"), QStringLiteral("%1/%1ПП").arg(m_invoices)},
        {QStringLiteral("invoiceNumber"), QStringLiteral("TEST1234-TEST1234-%1").arg(m_invoices)},
        {QStringLiteral("totalAmount"), total},
        {QStringLiteral("paid"), paid},
        {QStringLiteral("verificationUrl"), QStringLiteral("https://suf.test/v/?vl=%1").arg(m_invoices)},
    };
    out.body = QJsonDocument(result).toJson(QJsonDocument::Compact);
    return out;
}
