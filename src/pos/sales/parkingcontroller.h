#pragma once

#include <QDateTime>
#include <QObject>
#include <QSqlRecord>

#include <memory>

class ReceiptItem;
class Stock;

/// The ticket desk of a car park's gates. At the entry, once the checkpoint has let a car
/// in, it makes an entry ticket (a number, the time and the barcode "T", the item, the
/// minute and a check letter, as the pay desk reads it back) and hands it to the ticket
/// printer with `recordCreated`; only a ticket the printer confirms opens the barrier
/// (`ticketIssued`), a failed one cancels the entry. A full car park (the `lotId` counter
/// has no free place) gets no ticket. At the exit it takes the priced ticket line of the
/// pay desk, stores it as a paid sale and then lets the car out (`ticketPaid`). Made by
/// class name and wired by configuration rows; GUI thread.
class ParkingController : public QObject
{
    Q_OBJECT
    /// The item a ticket charges: the barcode carries it.
    Q_PROPERTY(int itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)
    /// Path of the `Stock` counting the places; "0" counts none.
    Q_PROPERTY(QString lotId READ lotId WRITE setLotId NOTIFY lotIdChanged)
    /// The document type, payment type and store of a paid ticket's sale.
    Q_PROPERTY(int documentTypeId READ documentTypeId WRITE setDocumentTypeId NOTIFY documentTypeIdChanged)
    Q_PROPERTY(int paymentTypeId READ paymentTypeId WRITE setPaymentTypeId NOTIFY paymentTypeIdChanged)
    Q_PROPERTY(int storeId READ storeId WRITE setStoreId NOTIFY storeIdChanged)

public:
    /// How long a ticket may wait for the printer's answer before the next car may have one.
    static constexpr int kTicketAnswerSecs = 30;

    Q_INVOKABLE explicit ParkingController(QObject *parent = nullptr);
    ~ParkingController() override;

    int itemId() const { return m_itemId; }
    QString lotId() const { return m_lotId; }
    int documentTypeId() const { return m_documentTypeId; }
    int paymentTypeId() const { return m_paymentTypeId; }
    int storeId() const { return m_storeId; }
    /// The ticket being printed; empty when none.
    QSqlRecord pendingRecord() const { return m_pending; }
    /// The id of the last sale stored for a paid ticket, 0 before the first.
    int lastDocumentId() const { return m_lastDocumentId; }

signals:
    /// A ticket to print: fields `id`, `issue_date`, `barcode` and `item_id`.
    void recordCreated(QSqlRecord record);
    /// The printer confirmed the ticket: the car may enter.
    void ticketIssued();
    /// No ticket for this car: the car park is full, a ticket is still being printed, or
    /// the printer failed this one.
    void entryRefused();
    /// The ticket is paid: the car may leave.
    void ticketPaid();
    /// "SLOBODNO" and the free places of the `lotId` counter, for a display at the entry;
    /// sent whenever they change, and once the configuration has set the counter up.
    void vacancyText(QString text);
    void itemIdChanged(int itemId);
    void lotIdChanged(QString lotId);
    void documentTypeIdChanged(int documentTypeId);
    void paymentTypeIdChanged(int paymentTypeId);
    void storeIdChanged(int storeId);

public slots:
    void setItemId(int itemId);
    /// A path that names no `Stock` is logged and changes nothing.
    void setLotId(QString lotId);
    void setDocumentTypeId(int documentTypeId);
    void setPaymentTypeId(int paymentTypeId);
    void setStoreId(int storeId);
    /// A car was let in at the entry: makes its ticket and sends it to the printer.
    void createRecord();
    /// The printer printed the ticket.
    void onTicketCompleted();
    /// The printer failed: the ticket is void and the barrier stays down.
    void cancelRecord();
    /// Takes over `line`, the priced ticket from the pay desk: stores it as a paid sale
    /// and lets the car out. A line of another item opens nothing.
    void pay(ReceiptItem *line);

private:
    bool savePaidSale(const ReceiptItem &line);
    void showVacancy();

    int m_itemId = 0;
    QString m_lotId = QStringLiteral("0");
    Stock *m_lot = nullptr;
    int m_documentTypeId = 1;
    int m_paymentTypeId = 1;
    int m_storeId = 1;
    QSqlRecord m_pending;
    QDateTime m_pendingSince;
    int m_lastDocumentId = 0;
};
