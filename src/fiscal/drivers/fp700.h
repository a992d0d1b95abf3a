#pragma once

#include "fiscal/drivers/fp1000.h"

/// The Datecs FP700, which speaks as the FP1000. Configured object, as `Datecs`.
class FP700 : public FP1000
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FP700(QObject *parent = nullptr);
};
