#pragma once

#include "fiscal/drivers/fp700bih.h"

/// The Datecs DP55 for Bosnia and Herzegovina: the FP700BiH on narrow paper. Configured
/// object, as `Datecs`.
class DP55BiH : public FP700BiH
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit DP55BiH(QObject *parent = nullptr);
};
