// A receipt of 50 sales (10 of them discounted) and 3 payments of three types on a Tremol FP15
// whose price is programmed before each sale, through the fiscal printer base, the driver in
// its own thread, a serial port and the printer simulator on a pseudo terminal, the line paced
// at 115,200 and at 9,600 baud. The time from the receipt's first byte to completed() against
// the wire time of every byte both ways; best of three runs each. Prints the figures; not a
// test.
#include "fiscal/drivers/tremolfp15.h"
#include "fiscalline.h"
#include "sim/tremolprinterdevice.h"

#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return reportLineRuns([](int baud) {
        TremolPrinterDevice device;
        if (!device.create())
            return LineRun();
        auto *fp = new TremolFP15;
        fp->setObjectName(QStringLiteral("fp"));
        fp->setPassword(QStringLiteral("ABC123"));
        fp->setOperatorPassword(QStringLiteral("0000"));
        fp->setCheckItemPrice(2);
        QScopedPointer<FPReceipt> r(benchReceipt());
        return printOnLine(fp, device, baud, r.data());
    });
}
