#pragma once

#include "fiscal/drivers/quorion.h"

/// The QUORION CR21 register: the QUORION driver with this model's paper and display widths.
class CR21 : public QUORION
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit CR21(QObject *parent = nullptr);
};
