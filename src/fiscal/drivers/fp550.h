#pragma once

#include "fiscal/drivers/datecs.h"

/// The Datecs FP550: six tax groups and a larger item table. Configured object, as `Datecs`.
class FP550 : public Datecs
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FP550(QObject *parent = nullptr);

protected:
    int taxGroups() const override { return 6; }
};
