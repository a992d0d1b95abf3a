/*
 * Builds one SQL statement for the cash flow and hands it to the base class, which prepares it
 * once and re-runs it with new bounds on each load. Three selects, for deposit, sales and
 * withdrawals, share the same period, store and status conditions and give the same two columns,
 * so they can be joined into one result.
 */
#include "cashflowmodel.h"

namespace {
QString cashFlowStatement()
{
    // Depends on the driver of the default connection, which must therefore be set up before the
    // model is constructed.
    const QString conditions = PeriodSumModel::documentConditions();
    // Ends in "WHERE 1=1" because each shared condition starts with "AND". The left join keeps
    // documents without a fiscal record; the later test on f.code drops them.
    const QString fiscalDocuments = QStringLiteral(
        " FROM document d left join fiscal f on f.document_id = d.id left JOIN document_type dt ON dt.id = d.type_id "
        "WHERE 1=1 ");
    // Serves as both label and grouping key, so the two cannot drift apart: payments of 100, 50
    // and -30 give "Prodaja" 150 and "Povrati" -30. A price of 0 falls under "Prodaja".
    const QString cashSign = QStringLiteral("case when p.price >= 0 then 'Prodaja' else 'Povrati' end");
    // The newest fiscalised deposit, not a sum.
    const QString deposit = QStringLiteral("SELECT 'Uplata' as Naziv, f.amount as Iznos") + fiscalDocuments + conditions
        + QStringLiteral(" AND (dt.fiscal = 1) AND f.code is not null order by f.id desc limit 1");
    // Cash payments of fiscal sales, fiscalised or not, split by their sign.
    const QString sales
        = QStringLiteral("SELECT %1 as Naziv, SUM(p.price) as Iznos FROM %2 INNER JOIN payment_type pt "
                         "ON pt.id = p.payment_type_id INNER JOIN document_type dt ON dt.id = d.type_id "
                         "WHERE 1=1 ")
              .arg(cashSign, PeriodSumModel::paymentsOfDocuments())
        + conditions + QStringLiteral(" AND (dt.fiscal =3) AND (pt.fiscal_id = 0) GROUP BY ") + cashSign;
    // Not grouped: always one row, its amount null when nothing matched.
    const QString withdrawals = QStringLiteral("SELECT 'Isplate' as Naziv, sum(-f.amount) as Iznos") + fiscalDocuments
        + conditions + QStringLiteral(" AND (dt.fiscal = 2) AND f.code is not null");
    // Each part is wrapped as a derived table so that the deposit's "order by" and "limit 1" act
    // on it alone and not on the whole union. "union all" keeps rows that happen to be equal.
    return QStringLiteral("select * from(") + deposit + QStringLiteral(") uplata union all select * from (") + sales
        + QStringLiteral(") promet union all select * from (") + withdrawals + QStringLiteral(") isplata");
}
} // namespace

CashFlowModel::CashFlowModel(QObject *parent)
    : PeriodSumModel(cashFlowStatement(), "Greska pretrage toka gotivine za period", true, true, parent)
{
}
