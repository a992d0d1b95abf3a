#pragma once

#include "fiscal/drivers/tremol.h"

/// The Tremol FP05 fiscal printer: the Tremol driver with this model's sizes.
class TremolFP05 : public Tremol
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TremolFP05(QObject *parent = nullptr);
};
