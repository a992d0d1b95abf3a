#pragma once

#include "fiscal/drivers/tremol.h"

/// The Tremol FP15 fiscal printer: the Tremol driver with this model's sizes.
class TremolFP15 : public Tremol
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TremolFP15(QObject *parent = nullptr);
};
