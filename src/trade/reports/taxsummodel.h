#pragma once

#include "periodsummodel.h"

/// The base and tax of the fiscal sales' lines of a period per tax rate, exempt lines at rate 0 per exemption code.
/// Columns "Stopa", "Oslob. PDV", "Osnovica", "Porez", read by position elsewhere. GUI thread only.
class TaxSumModel : public PeriodSumModel
{
    Q_OBJECT

public:
    explicit TaxSumModel(QObject *parent = nullptr);
};
