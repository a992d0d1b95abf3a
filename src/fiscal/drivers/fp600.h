#pragma once

#include "fiscal/drivers/fp550.h"

class QTextCodec;

/// The Datecs FP600 for Serbia: Cyrillic code page (the local Latin letters travel as
/// Cyrillic ones the printer shows in their place), Cyrillic tax labels, sales with the
/// discount folded into the unit price. Configured object, as `Datecs`.
class FP600 : public FP550
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FP600(QObject *parent = nullptr);

    /// The tax labels by group: Latin A, E, J, K and Cyrillic Г, Д, Ђ, Ж, И.
    static QString taxLabels();

public slots:
    void setItem(FPItem item) override;
    void openReceipt(int rid = 0) override;
    void registerSale(int item, double quantity, double price, double discountPrice = 0,
                      double discountPercent = 0) override;
    FPItem fpItem(Item *item) override;
    FPItem decodeItem(QByteArray data) override;
    QByteArray translateToPrinter(QString text) override;
    QString translateFromPrinter(QByteArray data) override;

protected:
    QByteArray deleteAllData() const override { return "DA"; }

private:
    QTextCodec *codec();
};
