#pragma once

#include "fiscal/drivers/datecs.h"

/// The Datecs FP1000: wide paper, EAN-8 receipt barcodes, and an item deletion over its
/// whole number range. Configured object, as `Datecs`.
class FP1000 : public Datecs
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FP1000(QObject *parent = nullptr);

protected:
    QByteArray deleteAllData() const override { return "D1,999999999"; }
};
