#pragma once

#include "periodsummodel.h"

/// The payment totals of the fiscal sales of a period per document type and payment type. Columns "Dokument", "Racuna"
/// (documents), "Vrsta", "Ukupno", read by position elsewhere. GUI thread only.
class PaymentSumModel : public PeriodSumModel
{
    Q_OBJECT

public:
    explicit PaymentSumModel(QObject *parent = nullptr);
};
