#pragma once

#include <QAtomicInt>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

/// The operator printed on a fiscal receipt.
struct FPUser {
    int id = 0;
    QString username;
    QString password;
    QString name;
};

/// The buyer printed on a fiscal receipt; id 0 and empty texts mean no buyer.
struct FPCustomer {
    int id = 0;
    QString name;
    QString code;
    QString address;
};

/// An item as the printer's article memory keeps it; `id` is the item's fiscal number.
struct FPItem {
    quint32 id = 0;
    double spare = 0;
    double price = 0;
    int tax = 0;
    QString name;

    /// Equal when id, name and tax match (price and spare are not compared); logs the first
    /// difference at debug level.
    bool operator==(const FPItem& other) const;
    bool operator!=(const FPItem& other) const { return !(*this == other); }
};

QDebug operator<<(QDebug debug, const FPItem& item);

/// One printed line of a fiscal receipt; `item` 0 marks a text line. Discounts are positive
/// reductions.
struct FPSale {
    int id = 0;
    int item = 0;
    int tax = 0;
    double quantity = 0;
    double price = 0;
    double discountPrice = 0;
    double discountPercent = 0;
    QString text;

    double totalNoDiscount() const;
    double discount() const;
    double total() const;
};

/// One payment of a fiscal receipt; `received` 0 covers the rest of the bill.
struct FPPayment {
    int type = 0;
    double received = 0;
    double change = 0;
    QString name;
};

/// The self-contained receipt a fiscal printer driver prints. Filled by its producer (normally
/// in the GUI thread), owned by its parent; the printer thread then sets its progress
/// properties and calls the notify slots, so its signals may come from the printer thread.
/// The producer leaves its contents alone from the hand-over until completed() or failed().
class FPReceipt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool queued READ isQueued WRITE setQueued NOTIFY queuedChanged)
    Q_PROPERTY(bool printing READ isPrinting WRITE setPrinting NOTIFY printingChanged)
    Q_PROPERTY(int fiscalId READ fiscalId WRITE setFiscalId NOTIFY fiscalIdChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)

public:
    explicit FPReceipt(QObject* parent);

    int id = 0;
    int returnId = 0;
    QString code;
    bool fiscal = true;
    FPUser user;
    FPCustomer customer;
    QList<FPSale> sales;
    QList<FPPayment> payments;
    QMap<int, FPItem> items;

    bool isQueued() const { return m_queued; }
    bool isPrinting() const { return m_printing; }
    int fiscalId() const { return m_fiscalId; }
    QString lastError() const { return m_lastError; }
    /// Whether the printer gave a valid answer to one of this receipt's commands since the
    /// driver was handed it: only then may the printer have printed any of it. Set in the
    /// printer's thread, read in the producer's.
    bool isAnswered() const { return m_answered.loadAcquire() != 0; }
    void setAnswered(bool answered) { m_answered.storeRelease(answered ? 1 : 0); }

    /// What the printer said of the receipt on its way, for the verdict on one that failed.
    /// Set in the printer's thread, read in the producer's once the receipt has ended.
    enum Progress {
        /// The printer answered a command of it as not carried out.
        Refused = 0x01,
        /// The driver marked which of its commands closes it.
        CloseMarked = 0x02,
        /// Its closing command went to the printer.
        CloseSent = 0x04,
        /// Cancelling it was asked for while it printed.
        CancelAsked = 0x08,
        /// The printer carried out its cancel.
        Cancelled = 0x10,
        /// Its closing command went unanswered once sent: a refusal after that may answer a
        /// close the printer already carried out.
        CloseUnanswered = 0x20,
    };
    bool has(Progress step) const { return (m_progress.loadAcquire() & step) != 0; }
    void mark(Progress step) { m_progress.fetchAndOrOrdered(step); }

    /// Resets the receipt for reuse; each progress property signals only when it changes.
    void clear();
    /// Sum of the totals of the sales that sell an item (item > 0).
    double salesSum() const;
    /// Sum of the received amounts; a payment of exactly 0 pays the rest, giving salesSum().
    double paymentsSum() const;

signals:
    void completed();
    void failed();
    void queuedChanged(bool queued);
    void fiscalIdChanged(int fiscalId);
    void printingChanged(bool printing);
    void lastErrorChanged(QString lastError);

public slots:
    void setQueued(bool queued);
    void setPrinting(bool printing);
    void setFiscalId(int fiscalId);
    void notifyCompleted();
    void notifyFailed();
    void setLastError(QString lastError);

private:
    bool m_queued = false;
    bool m_printing = false;
    int m_fiscalId = 0;
    QString m_lastError;
    QAtomicInt m_answered;
    QAtomicInt m_progress;
};
