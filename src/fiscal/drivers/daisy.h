#pragma once

#include "fiscal/drivers/fp550.h"

/// The Daisy printer, speaking as an FP550. Not offered to the configuration.
class Daisy : public FP550
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit Daisy(QObject *parent = nullptr);
};
