#include "pos/sales/parkingcontroller.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/sequence.h"
#include "fiscal/framework/receiptitem.h"
#include "io/devices/stock.h"
#include "pos/sales/parkingticket.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QDebug>
#include <QSqlField>

ParkingController::ParkingController(QObject *parent)
    : QObject(parent)
{
}

ParkingController::~ParkingController() = default;

void ParkingController::setItemId(int itemId)
{
    if (m_itemId == itemId)
        return;
    m_itemId = itemId;
    emit itemIdChanged(itemId);
}

void ParkingController::setLotId(QString lotId)
{
    Stock *lot = nullptr;
    if (lotId != QLatin1String("0")) {
        lot = qobject_cast<Stock *>(Object::findObject(lotId));
        if (!lot) {
            qCritical() << objectName() << "Nije pronadjen objekat (lotId) " << lotId;
            return;
        }
    }
    if (m_lot)
        disconnect(m_lot, nullptr, this, nullptr);
    m_lot = lot;
    if (lot) {
        connect(lot, &Stock::vacantChanged, this, &ParkingController::showVacancy);
        // The counter's capacity and its count from the last run may be set after this, in
        // the same pass of the configuration: the display hears of them once it is over.
        const auto showLater = [this] {
            QMetaObject::invokeMethod(this, &ParkingController::showVacancy, Qt::QueuedConnection);
        };
        connect(lot, &Stock::capacityChanged, this, showLater);
        showLater();
    }
    if (m_lotId == lotId)
        return;
    m_lotId = lotId;
    emit lotIdChanged(lotId);
}

void ParkingController::showVacancy()
{
    if (m_lot)
        emit vacancyText(QStringLiteral("SLOBODNO %1").arg(qMax(0, m_lot->vacant())));
}

void ParkingController::setDocumentTypeId(int documentTypeId)
{
    if (m_documentTypeId == documentTypeId)
        return;
    m_documentTypeId = documentTypeId;
    emit documentTypeIdChanged(documentTypeId);
}

void ParkingController::setPaymentTypeId(int paymentTypeId)
{
    if (m_paymentTypeId == paymentTypeId)
        return;
    m_paymentTypeId = paymentTypeId;
    emit paymentTypeIdChanged(paymentTypeId);
}

void ParkingController::setStoreId(int storeId)
{
    if (m_storeId == storeId)
        return;
    m_storeId = storeId;
    emit storeIdChanged(storeId);
}

void ParkingController::createRecord()
{
    // A printer that never answered must not close the entry for good.
    if (!m_pending.isEmpty() && m_pendingSince.secsTo(SystemClock::now()) > kTicketAnswerSecs) {
        qCritical() << objectName() << "Stampac nije potvrdio ulaznicu, ponistena"
                    << m_pending.value(QStringLiteral("id")).toInt();
        m_pending = QSqlRecord();
    }
    // One car at a time stands at the entry: while its ticket prints, another request is
    // a repeated read, not a second car.
    if (!m_pending.isEmpty()) {
        qWarning() << objectName() << "Ulaznica se jos stampa, ulaz odbijen" << m_pending.value(QStringLiteral("id")).toInt();
        emit entryRefused();
        return;
    }
    if (m_lot && !m_lot->canOccupy(1)) {
        qWarning() << objectName() << "Parking je popunjen, nema slobodnih mjesta";
        emit entryRefused();
        return;
    }
    const int number = Sequence::instance(QStringLiteral("parking_ticket"))->next();
    if (number == 0) {
        qCritical() << objectName() << "Nije dodijeljen broj ulaznice, ulaz odbijen";
        emit entryRefused();
        return;
    }
    const QDateTime now = SystemClock::now();
    const QString body = QString::number(m_itemId) + now.toString(QStringLiteral("yyMMddhhmm")) + QLatin1Char('?');
    QString barcode = QLatin1Char('T') + body;
    barcode.back() = ParkingTicket::checkCharacter(body);
    QSqlRecord record;
    const auto addField = [&record](const QString &name, const QVariant &value) {
        QSqlField field(name, value.type());
        field.setValue(value);
        record.append(field);
    };
    addField(QStringLiteral("id"), number);
    addField(QStringLiteral("issue_date"), now.toString(QStringLiteral("dd.MM.yyyy. HH:mm")));
    addField(QStringLiteral("barcode"), barcode);
    addField(QStringLiteral("item_id"), m_itemId);
    m_pending = record;
    m_pendingSince = now;
    qInfo() << objectName() << "Ulaznica" << number << barcode;
    emit recordCreated(record);
}

void ParkingController::onTicketCompleted()
{
    // The printer also completes what is not a ticket (its drawer, a test page).
    if (m_pending.isEmpty())
        return;
    qInfo() << objectName() << "Izdata ulaznica" << m_pending.value(QStringLiteral("id")).toInt()
            << m_pending.value(QStringLiteral("barcode")).toString();
    m_pending = QSqlRecord();
    emit ticketIssued();
}

void ParkingController::cancelRecord()
{
    if (m_pending.isEmpty())
        return;
    qCritical() << objectName() << "Ulaznica nije odstampana, ulaz ponisten" << m_pending.value(QStringLiteral("id")).toInt();
    m_pending = QSqlRecord();
    emit entryRefused();
}

void ParkingController::pay(ReceiptItem *line)
{
    const std::unique_ptr<ReceiptItem> owned(line);
    if (!line || line->itemId == 0) {
        qWarning() << objectName() << "Naplata bez artikla";
        return;
    }
    if (line->itemId != m_itemId) {
        qWarning() << objectName() << "Stavka nije parking karta, rampa se ne otvara" << line->itemId << line->name();
        return;
    }
    if (!savePaidSale(*line))
        return;
    emit ticketPaid();
}

bool ParkingController::savePaidSale(const ReceiptItem &line)
{
    auto *type = static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(m_paymentTypeId));
    if (!type) {
        qCritical() << objectName() << "Nije pronadjena vrsta placanja" << m_paymentTypeId;
        return false;
    }
    Document sale;
    sale.setTypeId(m_documentTypeId);
    sale.setSupplierId(m_storeId);
    sale.setIssueDate(SystemClock::now());
    auto *row = new DocumentItem;
    row->setItemId(line.itemId);
    row->setQuantity(line.quantity());
    row->setPrice(line.price());
    sale.documentItemModel->merge(row);
    // Paid in full, to the cent.
    const double amount = sale.unpaid();
    auto *payment = new DocumentPayment;
    payment->setPaymentType(type);
    payment->setPrice(amount);
    payment->setReceived(amount);
    sale.documentPaymentModel->merge(payment);
    sale.setStatus(QStringLiteral("ok"));
    sale.generateDocumentNumber();
    if (!sale.dbSave()) {
        qCritical() << objectName() << "Naplata karte nije sacuvana, rampa se ne otvara";
        return false;
    }
    m_lastDocumentId = sale.id();
    qInfo() << objectName() << "Naplacena karta" << sale.id() << amount;
    return true;
}
