#pragma once

#include "fiscal/drivers/quorion.h"

/// The QUORION QPrintFM register: the QUORION driver with this model's paper and display widths.
class QPrintFM : public QUORION
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit QPrintFM(QObject *parent = nullptr);
};
