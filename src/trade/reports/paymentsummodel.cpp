/*
 * Builds the grouped statement for payment totals and passes it to the base class, which prepares,
 * binds and runs it.
 */
#include "paymentsummodel.h"

namespace {
// Two payments of 10 and 5 in one type on one document give "Racuna" 1 and "Ukupno" 15. Grouping
// by pt.id keeps payment types with equal names apart, while document types with equal names
// merge.
QString paymentSumStatement()
{
    // Every payment type counts; a document paid in two types counts in both rows.
    return QStringLiteral("SELECT dt.name as Dokument, count(DISTINCT d.id) as Racuna, pt.name as Vrsta, SUM(p.price) "
                          "as Ukupno FROM ")
        + PeriodSumModel::paymentsOfDocuments()
        + QStringLiteral(
               " INNER JOIN payment_type pt ON pt.id = p.payment_type_id INNER JOIN document_type dt ON dt.id = "
               "d.type_id WHERE 1=1 ")
        + PeriodSumModel::documentConditions()
        + QStringLiteral(" AND (dt.fiscal = 3) GROUP BY dt.name, pt.id, pt.name");
}
} // namespace

PaymentSumModel::PaymentSumModel(QObject *parent)
    : PeriodSumModel(paymentSumStatement(), "Greska pretrage modela sume placanja za period", false, false, parent)
{
}
