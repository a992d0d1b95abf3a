#pragma once

#include "fiscal/framework/payment.h"
#include "trade/payments/paymenttype.h"

#include <QAbstractItemModel>
#include <QList>

/// The payments of one POS receipt, one row each in the order appended; a repeated
/// payment of the same type, terminal and reference is added into its row. Read-only
/// through views. Owned by its receipt, on the receipt's thread.
class ReceiptPaymentsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ReceiptPaymentsModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    double receivedSum() const;
    double paymentSum() const;
    double changeSum() const;
    double sumOfPayment(PaymentType::FiscalType fiscalType) const;
    /// The amounts of the payments whose type has the flag `flag` set ("installment").
    double sumOfPayment(const QString &flag) const;

    /// The payments, for the receipt to read and empty.
    QList<Payment> payments;

signals:
    void paymentsChanged();

public slots:
    void emitDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void append(Payment p);
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool contains(PaymentType::FiscalType fiscalType) const;
    /// The row of the first payment of `fiscalType`, -1 when there is none.
    int indexOf(PaymentType::FiscalType fiscalType) const;
};
