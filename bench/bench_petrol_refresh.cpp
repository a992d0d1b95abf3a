// One refresh tick of the fuel sales screen against the 50 ms tick it must fit: a station
// of 8 loggers with 4 displays of 4 nozzles each (32 panels, 128 nozzle glyphs), the
// panels showing a fuelling and the glyphs animating, offscreen. Debug lines are off, as
// a program logging at info level runs. Prints the figures; not a test.
#include "benchsetup.h"
#include "core/object.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "petrol/views/petrolform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

namespace {
void station(KomKon *link)
{
    for (int l = 0; l < 8; ++l) {
        auto *logger = new T_Loger(link);
        logger->setAddress(l * 16 + 1);
        logger->setName(QStringLiteral("L%1").arg(l + 1));
        logger->setState(T_Loger::Done);
        T_Loger::list << logger;
        for (int d = 0; d < 4; ++d) {
            auto *display = new T_Aparat;
            display->name = logger->name();
            display->loggerIndex = l;
            display->last.quantity = 12.34 + d;
            display->last.price = 1.56;
            display->last.documentId = 100 + d;
            logger->addDisplay(display);
            for (int n = 0; n < 4; ++n) {
                auto *nozzle = new T_Pistolj;
                nozzle->address = quint8(d * 4 + n < 12 ? d * 4 + n : 11);
                nozzle->display = display;
                nozzle->flagA = n & 1;
                nozzle->flagB = n & 2;
                nozzle->flagC = d & 1;
                display->nozzles << nozzle;
            }
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.critical=false"));
    KomKon link;
    link.setPollInterval(0);
    station(&link);
    Object::registerObject(QStringLiteral("/kontroler"), &link);
    PetrolForm form;
    form.show();
    app.processEvents();
    for (int i = 0; i < BenchSetup::sized(100, 5); ++i) // warm-up
        form.refresh();
    const int ticks = BenchSetup::sized(2000, 20);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i)
        form.refresh();
    const double perTick = timer.nsecsElapsed() / 1000.0 / ticks;
    std::printf("panels: %d\n", int(form.displayPanels().size()));
    if (form.displayPanels().size() != 32)
        BenchSetup::fail("the station shows %d panels, not 32", int(form.displayPanels().size()));
    std::printf("one refresh tick: %.1f us\n", perTick);
    std::printf("share of the 50 ms tick: %.3f %% (target at most 2 %%)\n", perTick / (PetrolForm::kRefreshMs * 10.0));
    Object::objectMap.clear();
    return BenchSetup::exitStatus();
}
