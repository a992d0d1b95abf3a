#pragma once

#include "fiscal/drivers/datecs.h"

/// The Datecs FP700 for Bosnia and Herzegovina: receipts carry the device number `iosa`
/// and a refund's reference, each sale first sets the item's price, the buyer is printed
/// on every receipt, and the operator password has six digits. Configured object, as
/// `Datecs`.
class FP700BiH : public Datecs
{
    Q_OBJECT
    Q_PROPERTY(QString iosa READ iosa WRITE setIosa NOTIFY iosaChanged)

public:
    Q_INVOKABLE explicit FP700BiH(QObject *parent = nullptr);

    QString iosa() const { return m_iosa; }

signals:
    void iosaChanged(QString iosa);

public slots:
    void setIosa(QString iosa);
    void setItem(FPItem item) override;
    void openReceipt(int rid = 0) override;
    void registerSale(int item, double quantity, double price, double discountPrice = 0,
                      double discountPercent = 0) override;
    void sendCustomer(FPCustomer customer) override;
    void sendCustomer(QString code, QString name, QString address);

protected:
    int passwordDigits() const override { return 6; }
    bool printsRefunds() const override { return true; }

private:
    QString m_iosa = QStringLiteral("1234567890123456");
};
