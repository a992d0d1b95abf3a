#pragma once

#include "db/synctabletemplate.h"
#include "trade/payments/paymenttype.h"

/// The ways of paying this installation offers: the rows of `payment_type` whose `active`
/// shares a bit with the active mask, loaded once; afterwards changed only by the server's
/// merge. One per process (`instance()`), on the GUI thread.
class PaymentTypeModel : public SyncTableTemplate<PaymentType>
{
    Q_OBJECT

public:
    static PaymentTypeModel *instance();
    explicit PaymentTypeModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void load();
    /// The first type (lowest id) of `fiscalType`; else, logged, the first cash type; else
    /// null.
    PaymentType *defaultPayment(PaymentType::FiscalType fiscalType) const;

    static PaymentTypeModel *one;

public slots:
    void update(QJsonArray array, bool replace) override;

protected:
    /// Only the ways of paying of the installation's mask, as the load reads them.
    QString editedRowSelect(int id) const override;

private:
    PaymentType *firstOf(PaymentType::FiscalType fiscalType) const;
};
