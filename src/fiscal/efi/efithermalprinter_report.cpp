// The summary fiscal report of a period: document numbers and gaps, receipts without a
// fiscal code, turnover and tax by document type, discounts, tax rates, payments and cash,
// computed from the local database and printed between the receipt's header and footer.
#include "efithermalprinter.h"

#include "core/systemclock.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/reports/paymentsummodel.h"
#include "trade/reports/periodsummodel.h"
#include "trade/reports/taxsummodel.h"
#include "trade/users/user.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace {
// What a document line adds to the turnover and to the tax.
const char *const kReportTurnover
    = "di.quantity*di.price - di.discount - (CASE WHEN di.tax_exempt_id IS NULL THEN 0 ELSE di.tax_amount END)";
const char *const kReportTax = "(CASE WHEN di.tax_exempt_id IS NULL THEN di.tax_amount ELSE 0 END)";

QString reportAmount(const QVariant &value)
{
    return QString::number(value.toDouble(), 'f', 2);
}

QVariant reportCell(const QSqlQueryModel &model, int row, int column)
{
    return model.data(model.index(row, column));
}
} // namespace

void EFIThermalPrinter::storeReportQueries()
{
    const QString period = PeriodSumModel::documentConditions();
    const QString lines = QStringLiteral(
        " FROM document_item di LEFT JOIN document d ON d.id = di.document_id"
        " LEFT JOIN document_type dt ON dt.id = d.type_id ");
    const QString turnover = QLatin1String(kReportTurnover);
    const QString tax = QLatin1String(kReportTax);
    m_numbersQuery = QStringLiteral(
                         "SELECT min(d.number) AS Prvi, max(d.number) AS Poslednji, "
                         "max(d.number) - min(d.number) + 1 - count(d.id) AS `Preskočeno` "
                         "FROM document d LEFT JOIN document_type dt ON dt.id = d.type_id WHERE dt.fiscal = 3")
                     + period;
    m_offlineQuery = QStringLiteral("SELECT 'Nefiskalizovani (offline)' AS Vrsta, count(DISTINCT d.id) AS `BrojRačuna`, "
                                    "sum(%1) AS Promet, sum(%2) AS Porez")
                         .arg(turnover, tax)
                     + lines
                     + QStringLiteral("LEFT JOIN fiscal f ON f.id = d.id WHERE dt.fiscal = 3 "
                                      "AND f.code IS NULL AND f.signature IS NOT NULL")
                     + period;
    const QString byType = lines + QStringLiteral("LEFT JOIN document_option dop ON dop.id = d.document_option_id "
                                                  "WHERE dt.fiscal = 3");
    m_byTypeQuery = QStringLiteral("SELECT dt.id, dt.name AS Vrsta, dop.id, dop.name AS Pravdanje, "
                                   "count(DISTINCT d.id) AS `BrojRačuna`, sum(%1) AS Promet, sum(%2) AS Porez")
                        .arg(turnover, tax)
                    + byType + period
                    + QStringLiteral(" GROUP BY dt.id, dop.id, dt.name, dop.name ORDER BY dt.id, dop.id");
    m_discountQuery = QStringLiteral("SELECT dt.name AS Vrsta, dop.name AS Pravdanje, count(DISTINCT d.id) AS "
                                     "BrojDokumenata, sum(di.discount) AS Popusti")
                      + byType + QStringLiteral(" AND di.discount != 0") + period
                      + QStringLiteral(" GROUP BY dt.id, dop.id, dt.name, dop.name, CASE WHEN di.discount >= 0 "
                                       "THEN 'Odobren popust' ELSE 'Storniran popust' END ORDER BY dt.id, dop.id");
    const QString fiscalCash = QStringLiteral(" FROM document d LEFT JOIN document_type dt ON dt.id = d.type_id "
                                              "JOIN fiscal f ON f.document_id = d.id WHERE f.code IS NOT NULL");
    const QString sign = QStringLiteral("CASE WHEN p.price >= 0 THEN 'Prodaja' ELSE 'Povrati' END");
    m_cashQuery = QStringLiteral("SELECT * FROM (SELECT 'Uplata' AS Naziv, f.amount AS Iznos") + fiscalCash
                  + QStringLiteral(" AND dt.fiscal = 1") + period
                  + QStringLiteral(" ORDER BY f.id DESC LIMIT 1) deposit UNION ALL SELECT %1 AS Naziv, "
                                   "sum(p.price) AS Iznos FROM payment p LEFT JOIN document d ON d.id = p.document_id "
                                   "LEFT JOIN document_type dt ON dt.id = d.type_id LEFT JOIN payment_type pt ON "
                                   "pt.id = p.payment_type_id WHERE dt.fiscal = 3 AND pt.fiscal_id = 0")
                        .arg(sign)
                  + period + QStringLiteral(" GROUP BY ") + sign
                  + QStringLiteral(" UNION ALL SELECT 'Isplate' AS Naziv, sum(-f.amount) AS Iznos") + fiscalCash
                  + QStringLiteral(" AND dt.fiscal = 2") + period;
}

void EFIThermalPrinter::bindValues(QSqlQuery *qry, QDateTime start, QDateTime stop, int homeId)
{
    qDebug().noquote() << "Filtriranje " << start.toString(Qt::ISODate) << stop.toString(Qt::ISODate) << homeId;
    PeriodSumModel::bindPeriod(*qry, start, stop, homeId);
    if (!qry->exec())
        qWarning().noquote() << "Greska filtriranja " << qry->lastError().text() << qry->lastQuery();
}

void EFIThermalPrinter::printReport(QDateTime start, QDateTime stop)
{
    const int tw = textWidth();
    printedText.clear();
    if (!stop.isValid())
        stop = SystemClock::now();
    qDebug().noquote() << objectName() << " Prepare print report" << start.toString(Qt::ISODate)
                       << stop.toString(Qt::ISODate);
    storeReportQueries();
    // Each statement fills a model of its own; a failed one leaves it empty.
    const auto run = [&](QSqlQueryModel &model, const QString &text) {
        QSqlQuery query{QSqlDatabase::database()};
        query.prepare(text);
        bindValues(&query, start, stop, 0);
        if (query.isActive())
            model.setQuery(query);
    };

    // The bold totals line of a section with tax and turnover columns, between separators.
    const auto sectionTotal = [&](double tax, double turnover) {
        QByteArray bytes = separator(QLatin1Char('.'));
        bytes += cmdBold(true);
        bytes += cmdText(QStringLiteral("Ukupno:").leftJustified(tw - 20) + reportAmount(tax).rightJustified(10)
                         + reportAmount(turnover).rightJustified(10) + QLatin1Char('\n'));
        bytes += cmdBold(false);
        bytes += separator(QLatin1Char('-'));
        return bytes;
    };

    loadTextCodec();
    QByteArray out = cmdReset();
    out += headerData(nullptr, nullptr);
    out += cmdAlign(Qt::AlignLeft);
    out += cmdText(QStringLiteral("SUMARNI FISKALNI IZVJEŠTAJ\n"));
    out += cmdText(QStringLiteral("\n"));
    out += cmdText(QStringLiteral("Od: ") + start.toString(Qt::ISODate) + QLatin1Char('\n'));
    out += cmdText(QStringLiteral("Do: ") + stop.toString(Qt::ISODate) + QLatin1Char('\n'));

    QSqlQueryModel numbers;
    run(numbers, m_numbersQuery);
    if (numbers.rowCount() > 0 && !reportCell(numbers, 0, 0).isNull()) {
        out += cmdText(QStringLiteral("Dokumenti ") + reportCell(numbers, 0, 0).toString() + QStringLiteral(" - ")
                       + reportCell(numbers, 0, 1).toString());
        const qint64 missing = reportCell(numbers, 0, 2).toLongLong();
        if (missing != 0) {
            out += cmdBold(true);
            out += cmdText(QStringLiteral("\nNedostaje ") + QString::number(missing) + QStringLiteral(" dokumenata"));
            out += cmdBold(false);
        }
        out += cmdText(QStringLiteral("\n"));
    } else {
        out += cmdText(QStringLiteral("Bez prodaje u zadatom periodu\n"));
    }

    out += separator(QLatin1Char('-'));
    QSqlQueryModel offline;
    run(offline, m_offlineQuery);
    const qint64 offlineCount = offline.rowCount() > 0 ? reportCell(offline, 0, 1).toLongLong() : 0;
    if (offlineCount != 0) {
        out += cmdBold(true);
        out += cmdText(QStringLiteral("Nefiskalizovanih računa: ") + QString::number(offlineCount) + QLatin1Char('\n'));
        out += cmdBold(false);
        out += cmdText(QStringLiteral("Porez: ") + reportAmount(reportCell(offline, 0, 3)) + QStringLiteral(", Promet: ")
                       + reportAmount(reportCell(offline, 0, 2)) + QLatin1Char('\n'));
    } else {
        out += cmdText(QStringLiteral("Svi računi su fiskalizovani\n"));
    }

    out += separator(QLatin1Char('-'));
    out += cmdText(QStringLiteral("Promet po vrsti dokumenta\n"));
    out += separator(QLatin1Char('.'));
    out += cmdText(QStringLiteral("Broj Vrsta") + QString(qMax(0, tw - 30), QLatin1Char(' '))
                   + QStringLiteral("     Porez    Promet\n"));
    QSqlQueryModel byType;
    run(byType, m_byTypeQuery);
    double taxSum = 0, turnoverSum = 0;
    for (int row = 0; row < byType.rowCount(); ++row) {
        out += cmdText(QString::number(reportCell(byType, row, 4).toLongLong()).leftJustified(5));
        const QString taxText = QLatin1Char(' ') + reportAmount(reportCell(byType, row, 6));
        out += labelledRow(reportCell(byType, row, 1).toString() + QLatin1Char(' ') + reportCell(byType, row, 3).toString(),
                           tw - 15, taxText);
        out += cmdText(reportAmount(reportCell(byType, row, 5)).rightJustified(10) + QLatin1Char('\n'));
        taxSum += reportCell(byType, row, 6).toDouble();
        turnoverSum += reportCell(byType, row, 5).toDouble();
    }
    out += sectionTotal(taxSum, turnoverSum);

    out += cmdText(QStringLiteral("Popust po vrsti dokumenta\n"));
    out += separator(QLatin1Char('.'));
    out += cmdText(QStringLiteral("Broj Vrsta") + QString(qMax(0, tw - 30), QLatin1Char(' '))
                   + QStringLiteral("              Popust\n"));
    QSqlQueryModel discounts;
    run(discounts, m_discountQuery);
    double discountSum = 0;
    for (int row = 0; row < discounts.rowCount(); ++row) {
        out += cmdText(QString::number(reportCell(discounts, row, 2).toLongLong()).leftJustified(5));
        out += labelledRow(reportCell(discounts, row, 0).toString() + QLatin1Char(' ')
                               + reportCell(discounts, row, 1).toString(),
                           tw - 15, QString());
        out += cmdText(reportAmount(reportCell(discounts, row, 3)).rightJustified(10) + QLatin1Char('\n'));
        discountSum += reportCell(discounts, row, 3).toDouble();
    }
    out += separator(QLatin1Char('.'));
    out += cmdBold(true);
    out += cmdText(QStringLiteral("Popust:").leftJustified(tw - 10) + reportAmount(discountSum).rightJustified(10)
                   + QLatin1Char('\n'));
    out += cmdBold(false);
    out += separator(QLatin1Char('-'));

    out += cmdText(QStringLiteral("Promet po poreskim stopama\n"));
    out += separator(QLatin1Char('.'));
    out += cmdText(QStringLiteral("Stopa  EX.  ") + QString(qMax(0, tw - 27), QLatin1Char(' '))
                   + QStringLiteral("Porez    Promet\n"));
    TaxSumModel taxes;
    taxes.load(start, stop, 0);
    taxSum = turnoverSum = 0;
    for (int row = 0; row < taxes.rowCount(); ++row) {
        out += cmdText(reportAmount(reportCell(taxes, row, 0)).rightJustified(5) + QStringLiteral("% "));
        const QString taxText = QLatin1Char(' ') + reportAmount(reportCell(taxes, row, 3));
        out += labelledRow(reportCell(taxes, row, 1).toString(), tw - 17, taxText);
        out += cmdText(reportAmount(reportCell(taxes, row, 2)).rightJustified(10) + QLatin1Char('\n'));
        taxSum += reportCell(taxes, row, 3).toDouble();
        turnoverSum += reportCell(taxes, row, 2).toDouble();
    }
    out += sectionTotal(taxSum, turnoverSum);

    out += cmdText(QStringLiteral("Promet po načinu plaćanja\n"));
    out += separator(QLatin1Char('.'));
    PaymentSumModel payments;
    payments.load(start, stop, 0);
    double paid = 0;
    for (int row = 0; row < payments.rowCount(); ++row) {
        out += printData(reportCell(payments, row, 2).toString().leftJustified(tw - 10)
                         + reportAmount(reportCell(payments, row, 3)).rightJustified(10) + QLatin1Char('\n'));
        paid += reportCell(payments, row, 3).toDouble();
    }
    out += separator(QLatin1Char('.'));
    out += cmdBold(true) + cmdFontSize(0, 1);
    const QString paidText = reportAmount(paid);
    out += cmdText(QStringLiteral("Ukupno: ") + QString(qMax(0, tw - 8 - paidText.length()), QLatin1Char(' ')) + paidText
                   + QLatin1Char('\n'));
    out += cmdBold(false) + cmdFontSize(0, 0);
    out += separator(QLatin1Char('-'));

    out += cmdText(QStringLiteral("Promet gotovine\n"));
    out += separator(QLatin1Char('.'));
    QSqlQueryModel cash;
    run(cash, m_cashQuery);
    double inDrawer = 0;
    for (int row = 0; row < cash.rowCount(); ++row) {
        out += cmdText(reportCell(cash, row, 0).toString().leftJustified(tw - 10)
                       + reportAmount(reportCell(cash, row, 1)).rightJustified(10) + QLatin1Char('\n'));
        inDrawer += reportCell(cash, row, 1).toDouble();
    }
    if (start.isValid() && start.date() == stop.date()) {
        out += separator(QLatin1Char('.'));
        out += cmdBold(true);
        out += cmdText(QStringLiteral("Gotovina u kasi:").leftJustified(tw - 10) + reportAmount(inDrawer).rightJustified(10)
                       + QLatin1Char('\n'));
        out += cmdBold(false);
    }

    out += separator(QLatin1Char('-'));
    Subject *user = User::one ? static_cast<Subject *>(SubjectModel::instance()->map.value(User::one->id())) : nullptr;
    out += footerData(user);
    out += cmdDrawer();
    sendAfterPreview(out, false, QStringLiteral("Fiskalni izvještaj"));
}
