#include "taxsummodel.h"

namespace {
QString taxSumStatement()
{
    const QString rate = QStringLiteral("(CASE WHEN di.tax_exempt_id IS NULL then tax.percent ELSE 0 END)");
    // The alias holds a point and a blank: back-quoted, which both drivers read as a name.
    // An exempt line's tax amount is taken off its base; a taxed line's is not.
    return QStringLiteral("SELECT %1 as Stopa, te.code as `Oslob. PDV`, sum(di.quantity*di.price - di.discount - (CASE "
                          "WHEN di.tax_exempt_id IS NULL THEN 0 ELSE di.tax_amount END)) as Osnovica, sum( CASE WHEN "
                          "di.tax_exempt_id IS NULL then tax_amount ELSE 0 END) as Porez from document_item di left "
                          "join document d on d.id = di.document_id left join tax on tax.id = di.tax_id left join "
                          "tax_exempt te on te.id = di.tax_exempt_id left JOIN document_type dt ON dt.id = d.type_id "
                          "WHERE 1=1 ")
               .arg(rate)
        + PeriodSumModel::documentConditions() + QStringLiteral(" AND (dt.fiscal = 3) group by te.code, ") + rate;
}
} // namespace

TaxSumModel::TaxSumModel(QObject *parent)
    : PeriodSumModel(taxSumStatement(), "Greska pretrage modela poreza za period", false, false, parent)
{
}
