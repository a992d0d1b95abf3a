#pragma once

#include "fiscal/framework/fpreceipt.h"
#include "fiscal/framework/payment.h"
#include "fiscal/framework/receiptitem.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlRecord>

class Address;
class Contact;
class DeliveryType;
class Document;
class InstallmentModel;
class QSqlDatabase;
class ReceiptItemsModel;
class ReceiptPaymentsModel;
class SqlQuery;

/// A receipt as the point of sale holds it: lines, payments, an installment plan, the
/// document's partners, delivery data, a contact, notes and the operator. Built from
/// outside data (the fiscal print services and hotel imports) or from a stored sales
/// document; validates itself and reports each section as ready, empty or in error
/// through signals a screen or configuration row connects to; turns itself into the
/// driver record `fpReceipt` for a fiscal printer; stores itself as a document.
///
/// Owns its three models, its `fpReceipt`, delivery address and contact; the delivery
/// type belongs to its model. Lives on the thread that made it, normally the GUI thread.
class Receipt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool queued READ isQueued WRITE setQueued NOTIFY queuedChanged)
    Q_PROPERTY(bool printing READ isPrinting WRITE setPrinting NOTIFY printing)
    Q_PROPERTY(bool deleteMe READ deleteMe WRITE setDeleteMe NOTIFY deleteMeChanged)
    Q_PROPERTY(int fiscalId READ fiscalId WRITE setFiscalId NOTIFY fiscalIdChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

public:
    Q_INVOKABLE explicit Receipt(QObject *parent = nullptr);
    ~Receipt() override;

    bool isQueued() const { return m_queued; }
    bool isPrinting() const { return m_printing; }
    bool deleteMe() const { return m_deleteMe; }
    int fiscalId() const { return m_fiscalId; }
    /// A completed document (status "ok") is read-only.
    bool readOnly() const { return m_status == QLatin1String("ok"); }
    QString status() const { return m_status; }

    ReceiptItemsModel *items();
    ReceiptPaymentsModel *payments();
    InstallmentModel *installments();
    /// No line; does not make the lines model.
    bool isEmpty() const;
    bool hasData();

    // Sums over the lines that sell an item; not rounded further.
    double taxBaseSum();
    double taxSum();
    double discountSum();
    double totalSum();
    /// A payment of exactly 0 pays the rest: the sum is then the total.
    double paymentSum();
    double unpaid();

    /// Adds `line`, or joins it to an equal line (same item, price and discounts), which
    /// then moves to the end or, at quantity 0, goes.
    void append(ReceiptItem line);
    /// Takes the (negative) quantity of `line` off the matching lines, first to last.
    void cancel(ReceiptItem line);
    /// Fills the driver record for printing.
    void fpReceiptLoad();
    /// Empties the receipt for a new sale.
    void clear();
    void generateTestData();

    /// Fills the receipt from stored document `documentId`.
    void load(unsigned documentId);
    /// Stores the receipt as a new document with everything belonging to it, in one
    /// transaction; on failure nothing of it stays and `id` is 0.
    bool savea();
    /// Changes the stored document's status; a fiscalised document keeps its own.
    void update(QString status);

    FPReceipt *fpReceipt = nullptr;
    QSqlRecord document;
    int customerId = 0;
    int guarantorId = 0;
    int supplierId = 0;
    int companyId = 0;
    int userId = 0;
    int shiftId = 0;
    int number = 0;
    QString code;
    QDateTime issueDate;
    int id = 0;
    QString type;
    QString description;
    bool fiscal = true;
    DeliveryType *deliveryType = nullptr;
    QDate deliveryDate;
    Address *deliveryAddress = nullptr;
    Contact *contact = nullptr;
    QString note;
    FPUser user;

signals:
    void completed();
    void failed();
    void queuedChanged(bool);
    void printing(bool);
    void deleteMeChanged(bool);
    void itemsChanged();
    void paymentsChanged();
    void itemsReady();
    void itemsEmpty();
    void itemsError();
    void paymentsReady();
    void paymentsEmpty();
    void paymentsError();
    void noteReady();
    void noteEmpty();
    void noteError();
    void installmentReady();
    void installmentEmpty();
    void installmentError();
    void customerReady();
    void customerEmpty();
    void customerError();
    void contactReady();
    void contactEmpty();
    void contactError();
    void deliveryReady();
    void deliveryEmpty();
    void deliveryError();
    void receiptReady(bool);
    void receiptEmpty();
    void subjectReady();
    void subjectEmpty();
    void subjectError();
    void guarantorReady();
    void guarantorEmpty();
    void guarantorError();
    void fiscalIdChanged(int fiscalId);
    void readOnlyChanged(bool readOnly);
    void statusChanged(QString status);

public slots:
    void loadDocument(Document *document);
    void setQueued(bool queued);
    void setPrinting(bool printing);
    void setDeleteMe(bool deleteMe);
    void notifyCompleted();
    void notifyFailed();
    void appendPayment(Payment p);
    bool validate();
    void setFiscalId(int fiscalId);
    void setStatus(QString status);

private:
    template <class Sum>
    double lineSum(Sum sum);
    bool writeAll(QSqlDatabase &db, SqlQuery &query);
    bool writeLines(SqlQuery &query);
    bool writeInventoryDifference(SqlQuery &query);
    bool writePayments(SqlQuery &query);
    bool writeInstallments();
    bool fail(const char *step, const SqlQuery *query);

    bool m_queued = false;
    bool m_printing = false;
    bool m_deleteMe = false;
    int m_fiscalId = 1;
    QString m_status;
    ReceiptItemsModel *m_items = nullptr;
    ReceiptPaymentsModel *m_payments = nullptr;
    InstallmentModel *m_installments = nullptr;
};
