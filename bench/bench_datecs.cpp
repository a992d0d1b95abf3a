// A receipt of 50 sales (10 of them discounted) and 3 payments of three types on a Datecs
// printer, through the fiscal printer base, the driver in its own thread, a serial port and the
// printer simulator on a pseudo terminal, the line paced at 115,200 and at 9,600 baud. The time
// from the receipt's first byte to completed() against the wire time of every byte both ways;
// best of three runs each. Prints the figures; not a test.
#include "fiscal/drivers/datecs.h"
#include "fiscalline.h"
#include "sim/datecsprinterdevice.h"

#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return reportLineRuns([](int baud) {
        DatecsPrinterDevice device;
        if (!device.create())
            return LineRun();
        device.setPassword("4711");
        auto *fp = new Datecs;
        fp->setObjectName(QStringLiteral("fp"));
        fp->setPassword(QStringLiteral("4711"));
        QScopedPointer<FPReceipt> r(benchReceipt());
        return printOnLine(fp, device, baud, r.data());
    });
}
