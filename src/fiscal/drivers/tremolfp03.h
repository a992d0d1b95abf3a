#pragma once

#include "fiscal/drivers/tremol.h"

/// The Tremol FP03 fiscal printer: the Tremol driver with this model's sizes.
class TremolFP03 : public Tremol
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TremolFP03(QObject *parent = nullptr);
};
