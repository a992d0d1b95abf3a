#pragma once

#include "db/synctabletemplate.h"
#include "trade/payments/paymentterminal.h"

/// Every payment terminal, withdrawn ones included (entry forms filter column 3 on "0"),
/// loaded once; afterwards changed only by the server's merge. One per process
/// (`instance()`), on the GUI thread.
class PaymentTerminalModel : public SyncTableTemplate<PaymentTerminal>
{
    Q_OBJECT

public:
    static PaymentTerminalModel *instance();
    explicit PaymentTerminalModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void load();

    static PaymentTerminalModel *one;

public slots:
    void update(QJsonArray array, bool replace) override;
};
