// What closing a sale costs on top of saving it: `completeDocument` of a 200-line sale
// (fiscal day check, numbering, the save, stock moved line by line in the table, the day's
// cash, a scripted fiscaliser that numbers and saves it again) against the document's own
// save of the same 200 new lines, the floor. On the test MariaDB server when
// KELVORA_TEST_MYSQL_* name one (as scripts/test.sh exports them), else on SQLite. Debug
// lines are switched off, as a program logging at info level runs. Prints the figures;
// not a test.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "sim/fakefiscalizer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
const int kLines = BenchSetup::sized(200, 10);
const int kRuns = BenchSetup::sized(5, 1);

std::unique_ptr<Document> sale()
{
    auto document = std::make_unique<Document>();
    document->init();
    document->setTypeId(1);
    document->setUserId(1);
    for (int i = 0; i < kLines; ++i)
        document->documentItemModel->add(EngineDatabase::line(1 + i % 2, 1, 1 + i % 2));
    document->documentPaymentModel->add(DocumentDatabase::payment(1, kLines * 3.5));
    return document;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false\n*.critical=false"));
    if (!EngineDatabase::startTestProgram()) {
        std::fprintf(stderr, "the shared models did not load\n");
        return 1;
    }
    const bool maria = TestDatabase::mariaDbConfigured();
    TestDatabase db(maria ? TestDatabase::MariaDB : TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!db.isValid() || !EngineDatabase::prepare() || !EngineDatabase::openToday()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(db.unavailableReason()));
        return 1;
    }
    FakeFiscalizer fiscalizer;
    Fiscalizer::one = &fiscalizer;
    PosCore core;
    std::vector<double> saves;
    std::vector<double> completes;
    for (int run = 0; run < kRuns; ++run) {
        auto saved = sale();
        saved->setStatus(QStringLiteral("ok"));
        QElapsedTimer timer;
        timer.start();
        if (!saved->dbSave()) {
            std::fprintf(stderr, "the sale was not saved\n");
            return 1;
        }
        saves.push_back(timer.nsecsElapsed() / 1e6);
        auto closed = sale();
        timer.restart();
        if (!core.completeDocument(closed.get()) || closed->fiscalId() == 0) {
            std::fprintf(stderr, "the sale was not completed\n");
            return 1;
        }
        completes.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double floor = median(saves);
    const double complete = median(completes);
    std::printf("%s, %d lines, median of %d runs: save %.1f ms, completeDocument %.1f ms, ratio %.2f\n",
                maria ? "MariaDB" : "SQLite", kLines, kRuns, floor, complete, complete / floor);
    Fiscalizer::one = nullptr;
    return 0;
}
