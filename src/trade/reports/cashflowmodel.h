#pragma once

#include "periodsummodel.h"

/// The cash flow of the drawer over a period: the newest fiscalised deposit ("Uplata"), the cash payments of fiscal
/// sales split into "Prodaja" and "Povrati", and the fiscalised withdrawals with their sign turned ("Isplate", always
/// one row). Columns "Naziv", "Iznos"; an invalid stop counts up to now. GUI thread only.
class CashFlowModel : public PeriodSumModel
{
    Q_OBJECT

public:
    explicit CashFlowModel(QObject *parent = nullptr);
};
