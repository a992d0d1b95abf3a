// What joining a line into a document costs as the document grows: a document is built by
// N merges of catalogue lines, every tenth of which repeats an article already on it (and
// so joins its line), for N = 1,000 and 10,000, in memory (no database). Equal lines are
// found through the lines model's article index, so the time per merge should stay about
// the same; the ratio of the two is printed. Debug lines are switched off, as a program
// logging at info level runs. Prints the figures; not a test.
#include "benchsetup.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cstdio>

namespace {
void catalogue(int articles)
{
    TaxModel::one = new TaxModel;
    auto *tax = new Tax;
    tax->setId(1);
    tax->setPercent(21);
    TaxModel::one->add(tax);
    ItemModel::one = new ItemModel;
    QMap<int, Record *> items;
    for (int id = 1; id <= articles; ++id) {
        auto *item = new Item;
        item->setId(id);
        item->setName(QStringLiteral("Artikal %1").arg(id));
        item->setPrice(1 + id % 97 / 10.0);
        item->insert(QStringLiteral("type_id"), 1);
        item->insert(QStringLiteral("tax_id"), 1);
        items.insert(id, item);
    }
    ItemModel::one->setMap(items);
}

/// Microseconds per merge for a document of `n` merges.
double perMerge(int n)
{
    QRandomGenerator random(n);
    DocumentItemModel model;
    int next = 1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const int itemId = (i % 10 == 9) ? 1 + int(random.bounded(next - 1)) : next++;
        auto *line = new DocumentItem;
        line->setItemId(itemId);
        line->setQuantity(1);
        model.merge(line);
    }
    const double perOne = timer.nsecsElapsed() / 1000.0 / n;
    // Every repeated article joined the line it already had.
    if (model.rowCount() != next - 1)
        BenchSetup::fail("%d merges left %d lines, not %d", n, model.rowCount(), next - 1);
    return perOne;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int few = BenchSetup::sized(1000, 100);
    const int many = few * 10;
    catalogue(many);
    perMerge(few); // warm-up
    const double small = perMerge(few);
    const double large = perMerge(many);
    std::printf("merge into a document of %d lines:  %.2f us per merge\n", few, small);
    std::printf("merge into a document of %d lines: %.2f us per merge\n", many, large);
    std::printf("ratio %d / %d: %.2f (target at most 2)\n", many, few, large / small);
    return BenchSetup::exitStatus();
}
