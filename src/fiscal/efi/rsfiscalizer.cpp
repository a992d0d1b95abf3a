#include "rsfiscalizer.h"

#include "core/job.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "fiscal/efi/replysizelimit.h"
#include "fiscal/framework/fiscaltaxmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {
// The device answers a few hundred bytes; more is not its answer.
const qint64 kSdcMaxAnswer = 1024 * 1024;
// Document types' fiscal kinds of the fiscal day's cash documents.
const int kRsCashDeposit = 1;
const int kRsCashWithdrawal = 2;

// The device's payment types by the fiscal id of the payment type.
int sdcPaymentType(int fiscalId)
{
    switch (fiscalId) {
    case PaymentType::CASH: return 1;
    case PaymentType::CREDIT: return 2;
    case PaymentType::CHEQUE: return 3;
    case PaymentType::CARD: return 2;
    case PaymentType::TRANSFER: return 4;
    case PaymentType::VOUCHER: return 5;
    case PaymentType::BUSINESS_CARD: return 2;
    default: return 0;
    }
}

QString sdcText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// Every (label, rate) the status lists, in its order.
QList<QPair<QString, double>> sdcRates(const QJsonObject &status)
{
    QList<QPair<QString, double>> out;
    const QJsonArray categories = status.value(QStringLiteral("currentTaxRates")).toObject()
                                      .value(QStringLiteral("taxCategories")).toArray();
    for (const QJsonValue &category : categories) {
        const QJsonArray rates = category.toObject().value(QStringLiteral("taxRates")).toArray();
        for (const QJsonValue &rate : rates) {
            const QJsonObject r = rate.toObject();
            out.append({sdcText(r.value(QStringLiteral("label"))), r.value(QStringLiteral("rate")).toDouble()});
        }
    }
    return out;
}

bool sdcSameRate(double a, double b)
{
    return qAbs(a - b) < 1e-6;
}
} // namespace

RSFiscalizer::RSFiscalizer(QObject *parent)
    : Fiscalizer(parent)
    , network(new QNetworkAccessManager(this))
{
}

void RSFiscalizer::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
}

void RSFiscalizer::setPin(const QString &pin)
{
    if (m_pin == pin)
        return;
    m_pin = pin;
    m_pinRefused.clear();
    emit pinChanged();
}

void RSFiscalizer::setLabels(const QString &labels)
{
    if (m_labels == labels)
        return;
    m_labels = labels;
    emit labelsChanged();
}

void RSFiscalizer::setRequestTimeout(int ms)
{
    ms = qMax(0, ms);
    if (m_requestTimeout == ms)
        return;
    m_requestTimeout = ms;
    emit requestTimeoutChanged();
}

void RSFiscalizer::deposit(double)
{
}

void RSFiscalizer::openDrawer()
{
}

void RSFiscalizer::sumReport(QDateTime, QDateTime)
{
}

RSFiscalizer::Answer RSFiscalizer::get(const QString &path)
{
    QNetworkRequest request(QUrl(m_url + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return exchange(network->get(request));
}

RSFiscalizer::Answer RSFiscalizer::post(const QByteArray &body, const QString &path)
{
    QNetworkRequest request(QUrl(m_url + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return exchange(network->post(request, body));
}

// Waits for the reply within the time-out and reads at most the largest answer the device
// gives; a transfer error, a status outside 2xx or a larger body is the answer's error.
// The body of a refused request is kept: the device explains itself in it.
RSFiscalizer::Answer RSFiscalizer::exchange(QNetworkReply *reply)
{
    ReplySizeLimit::watch(reply, kSdcMaxAnswer);
    bool timedOut = false;
    if (reply->error() != QNetworkReply::NoError || reply->isFinished()) {
        qCritical().noquote() << objectName() << "Reply finished before event loop";
    } else {
        qDebug().noquote() << objectName() << "waiting response...";
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&limit, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
            loop.quit();
        });
        if (m_requestTimeout > 0)
            limit.start(m_requestTimeout);
        if (!reply->isFinished())
            loop.exec();
    }
    Answer answer;
    answer.body = reply->read(kSdcMaxAnswer + 1);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Stopped past the limit, the reply also reads as aborted: the size is the reason.
    const bool tooBig = ReplySizeLimit::exceeded(reply) || answer.body.size() > kSdcMaxAnswer;
    if (tooBig && !timedOut)
        answer.error = QStringLiteral("Odgovor uređaja je veći od 1 MiB");
    else if (timedOut)
        answer.error = QStringLiteral("Uređaj nije odgovorio u roku od %1 ms").arg(m_requestTimeout);
    else if (reply->error() != QNetworkReply::NoError)
        answer.error = reply->errorString();
    else if (status < 200 || status > 299)
        answer.error = QStringLiteral("HTTP status %1").arg(status);
    if (tooBig)
        answer.body.clear();
    reply->deleteLater();
    return answer;
}

QString RSFiscalizer::decodeError(const QString &code)
{
    static const QMap<int, QString> messages = {
        {100, QStringLiteral("PIN code is correct")},
        {210, QStringLiteral("Internet Available")},
        {220, QStringLiteral("Internet Unavailable")},
        {1100, QStringLiteral("Storage 90% Full")},
        {1300, QStringLiteral("Smart Card is not present")},
        {1400, QStringLiteral("Total Sale and Refund amount reached 75% of the SE limit. It is time to perform the audit.")},
        {1500, QStringLiteral("Pin Code Required")},
        {1999, QStringLiteral("Something is wrong but specific warning is not defined for that situation. ")},
        {2100, QStringLiteral("Pin Not OK")},
        {2110, QStringLiteral("Card Locked")},
        {2210, QStringLiteral("Secure Element is locked. No additional invoices can be signed before the audit is completed")},
        {2220, QStringLiteral("Secure Element Communication Failed")},
        {2230, QStringLiteral("Secure Element does not support requested protocol version")},
        {2310, QStringLiteral("Invalid tax labels. Tax Labels sent by the POS are not defined")},
        {2400, QStringLiteral("SDC device is not fully configured for invoice signing (i.e. tax rates or verification URL "
                              "are missing etc.)")},
        {2800, QStringLiteral("A mandatory invoice request field is missing")},
        {2801, QStringLiteral("Field Value Too Long")},
        {2802, QStringLiteral("Field Value Too Short")},
        {2803, QStringLiteral("Invalid Field Length")},
        {2804, QStringLiteral("Field Out Of Range")},
        {2805, QStringLiteral("Invalid Field Value")},
        {2806, QStringLiteral("Invalid Data Format")},
        {2807, QStringLiteral("List of items or the list of tax labels Too Short")},
        {2808, QStringLiteral("List of items or the list of tax labels Too Long")},
    };
    const int number = code.toInt();
    return messages.value(number, QStringLiteral("UNKNOWN ERROR: ") + code);
}

void RSFiscalizer::getAttention()
{
    attentionRequested = SystemClock::now();
    const Answer answer = get(QStringLiteral("attention"));
    if (!answer.error.isEmpty()) {
        setLastError(QStringLiteral("No atention ") + answer.error);
        return;
    }
    attentionConfirmed = SystemClock::now();
    qDebug().noquote() << objectName() << "Atention: " << attentionConfirmed.toString(Qt::ISODate);
}

void RSFiscalizer::getStatus()
{
    const Answer answer = get(QStringLiteral("status"));
    if (!answer.error.isEmpty()) {
        setLastError(QStringLiteral("No status ") + answer.error);
        return;
    }
    const QJsonDocument json = QJsonDocument::fromJson(answer.body);
    // Only an object is a status: an array or a bare value holds no rates to trust.
    if (!json.isObject()) {
        setLastError(tr("Primljeni dokument nije u očekivanom formatu (JSON) "));
        qDebug().noquote() << objectName() << "Json dokument\r\n" << PeerExcerpt::of(answer.body);
        return;
    }
    const QJsonObject object = json.object();
    if (object.contains(QStringLiteral("error"))) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        QString text = sdcText(error.toObject().value(QStringLiteral("text")));
        // An error without its text is still an error.
        if (text.isEmpty())
            text = QStringLiteral("Uređaj je javio grešku ")
                   + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        setLastError(text);
        return;
    }
    status = object;
    qDebug().noquote() << objectName() << "Status received: \n"
                       << PeerExcerpt::of(json.toJson(QJsonDocument::Indented));
    statusReceived = true;

    const QJsonArray categories = object.value(QStringLiteral("currentTaxRates")).toObject()
                                      .value(QStringLiteral("taxCategories")).toArray();
    FiscalTaxModel *taxes = FiscalTaxModel::instance();
    for (const QJsonValue &value : categories) {
        const QJsonObject category = value.toObject();
        const QString type = category.value(QStringLiteral("categoryType")).isString()
                                 ? category.value(QStringLiteral("categoryType")).toString()
                                 : QString();
        const QString name = sdcText(category.value(QStringLiteral("name")));
        const QJsonArray rates = category.value(QStringLiteral("taxRates")).toArray();
        for (const QJsonValue &rateValue : rates) {
            const QJsonObject rate = rateValue.toObject();
            const QString label = sdcText(rate.value(QStringLiteral("label")));
            const double percent = rate.value(QStringLiteral("rate")).toDouble();
            qDebug().noquote() << objectName() << type << name << label << percent;
            taxes->insert(label.isEmpty() ? 0 : label.at(0).unicode(), percent,
                          name + QStringLiteral(" (") + type + QStringLiteral(")"));
        }
    }
}

void RSFiscalizer::verifyPin()
{
    auto *job = new Job(QStringLiteral("PIN Verification "));
    auto fail = [&](const QString &error) {
        setLastError(error);
        job->setErrorCount(1);
        job->setLastError(error);
    };
    if (!m_pinRefused.isEmpty()) {
        // The device counts wrong PINs and locks its card: the same PIN is not tried again.
        fail(m_pinRefused);
    } else {
        const Answer answer = post(m_pin.toUtf8(), QStringLiteral("pin"));
        if (!answer.error.isEmpty()) {
            fail(QStringLiteral("Verify PIN error ") + answer.error);
        } else {
            const QByteArray trimmed = answer.body.trimmed();
            const QByteArray code = trimmed.size() >= 2 ? trimmed.mid(1, trimmed.size() - 2) : QByteArray();
            const QString codeText = QString::fromUtf8(code);
            if (code.size() != 4) {
                fail(QStringLiteral("Wrong response code length ") + codeText);
            } else if (code.at(0) == '0') {
                pinVerified = true;
            } else {
                fail(decodeError(codeText));
                const int number = codeText.toInt();
                if (number == 2100 || number == 2110)
                    m_pinRefused = lastError();
            }
        }
    }
    job->finish();
    job->release();
}

QString RSFiscalizer::labelFor(double percent) const
{
    QStringList matching;
    for (const auto &rate : sdcRates(status)) {
        if (sdcSameRate(rate.second, percent) && !rate.first.isEmpty() && !matching.contains(rate.first))
            matching.append(rate.first);
    }
    if (matching.size() == 1)
        return matching.first();
    const QStringList pairs = m_labels.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        bool ok = false;
        const double rate = pair.left(equals).trimmed().toDouble(&ok);
        const QString label = pair.mid(equals + 1).trimmed();
        if (ok && !label.isEmpty() && sdcSameRate(rate, percent))
            return label;
    }
    return QString();
}

QJsonObject RSFiscalizer::invoiceRequest(Document *document, QString *error) const
{
    QJsonArray items;
    for (Record *row : qAsConst(document->documentItemModel->rows)) {
        const auto *line = static_cast<DocumentItem *>(row);
        const double quantity = line->quantity();
        if (qAbs(quantity) <= 1e-12)
            continue;
        const double percent = line->taxExemptId() != 0 ? 0.0 : line->itemTaxPercent();
        const QString label = labelFor(percent);
        if (label.isEmpty()) {
            if (error)
                *error = QStringLiteral("Uređaj nema poresku oznaku za stopu %1% (stavka \"%2\")")
                             .arg(QString::number(percent, 'f', 2), line->description());
            return QJsonObject();
        }
        const double total = line->total();
        QJsonObject item;
        item.insert(QStringLiteral("name"), line->description());
        item.insert(QStringLiteral("quantity"), QString::number(quantity, 'f', 3));
        item.insert(QStringLiteral("unitPrice"), QString::number(total / quantity, 'f', 2));
        item.insert(QStringLiteral("labels"), QJsonArray{label});
        item.insert(QStringLiteral("totalAmount"), QString::number(total, 'f', 2));
        items.append(item);
    }
    QJsonArray payments;
    for (Record *row : qAsConst(document->documentPaymentModel->rows)) {
        const auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *type = payment->paymentType();
        if (!type)
            qWarning().noquote() << objectName() << "Nepoznat način plaćanja, šaljem paymentType 0"
                                 << payment->value(QStringLiteral("payment_type_id")).toInt();
        QJsonObject paid;
        paid.insert(QStringLiteral("amount"), payment->received());
        paid.insert(QStringLiteral("paymentType"), type ? sdcPaymentType(type->fiscalId()) : 0);
        payments.append(paid);
    }
    QJsonObject request;
    request.insert(QStringLiteral("dateAndTimeOfIssue"), document->issueDate().toString(Qt::ISODate));
    request.insert(QStringLiteral("invoiceType"), 0);
    request.insert(QStringLiteral("transactionType"), document->documentOptionId() != 0 ? 1 : 0);
    request.insert(QStringLiteral("items"), items);
    request.insert(QStringLiteral("payment"), payments);
    return request;
}

void RSFiscalizer::fiscalize(Document *document)
{
    setLastError(QString());
    if (!document) {
        setLastError(QStringLiteral("Nema dokumenta za fiskalizaciju"));
        return;
    }
    // Cash put into or taken out of the drawer is no sale: posted as an invoice it would be
    // signed as a sale without items. The device keeps no record of it.
    const DocumentType *type = document->documentType();
    const int kind = type ? type->fiscal() : 0;
    if (kind == kRsCashDeposit || kind == kRsCashWithdrawal) {
        qInfo().noquote() << objectName() << "Polog i podizanje gotovine se ne salju uredjaju, dokument"
                          << document->id();
        return;
    }
    if (!pinVerified) {
        verifyPin();
        if (!pinVerified)
            return;
    }
    if (!statusReceived) {
        getStatus();
        if (!statusReceived)
            return;
    }
    auto *job = new Job(QStringLiteral("Fiskalizacija dokumenta"));
    auto fail = [&](const QString &error) {
        setLastError(error);
        job->setLastError(error);
        job->setErrorCount(1);
    };

    QString refused;
    const QJsonObject request = invoiceRequest(document, &refused);
    if (!refused.isEmpty()) {
        // A wrong tax on a fiscal invoice is worse than no invoice.
        fail(refused);
    } else {
        const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Indented);
        qDebug().noquote() << objectName() << "Request \n:" << PeerExcerpt::of(body);
        const Answer answer = post(body, QStringLiteral("invoices"));
        const QJsonDocument reply = QJsonDocument::fromJson(answer.body);
        qInfo().noquote() << objectName() << "Response \n:" << PeerExcerpt::of(reply.toJson(QJsonDocument::Indented));
        if (reply.isObject() && reply.object().contains(QStringLiteral("message")))
            fail(QString::fromUtf8(reply.toJson(QJsonDocument::Indented)));
        else if (!answer.error.isEmpty())
            fail(QStringLiteral("Fiskalizacija nije uspjela: ") + answer.error);
        else if (!reply.isObject())
            fail(QStringLiteral("Odgovor uređaja nije JSON objekat: ")
                 + QString::fromUtf8(answer.body.left(200)).simplified());
    }
    job->finish();
    job->release();
}
