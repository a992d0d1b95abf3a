// Report templates as an installation may replace them: the shipped templates, damaged, are
// loaded and filled in against an SQLite database the way a preview does.
#include "fuzzdriver.h"

#include "bazatestdatabase.h"
#include "tempworkdir.h"
#include "testdatabase.h"
#include "trade/reports/reportengine.h"

#include <QFile>

const char *const kFuzzTargetName = "reporttemplates";

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (const char *name : {"invoice.lrxml", "invoice-tax-free.lrxml", "return.lrxml", "warranty.lrxml",
                             "deposit.lrxml", "item-list.lrxml", "installment.lrxml"}) {
        QFile file(QStringLiteral(":/data/report/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            seeds << file.readAll();
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static TestDatabase db(TestDatabase::SQLite);
    static BazaTestDatabase on(db);
    static TempWorkDir dir;
    ReportEngine engine;
    engine.loadFromString(input, QStringLiteral("fuzz.lrxml"));
    engine.setReportVariable(QStringLiteral("id"), 1);
    engine.pageCount();
    engine.bodyText();
}
