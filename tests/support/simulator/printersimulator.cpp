// The project's simulator of a fiscal printer, run by hand on the other side of the pseudo
// terminal a port with a "COM" name opened (scripts/printer-simulator.sh): the same device
// the driver tests talk to, answering the program as the printer would.
#include "sim/datecsprinterdevice.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("datecs")) {
        err << "usage: " << arguments.value(0) << " datecs <pseudo terminal>\n";
        return 2;
    }
    DatecsPrinterDevice printer;
    if (!printer.attach(arguments.at(2))) {
        err << "cannot open " << arguments.at(2) << "\n";
        return 1;
    }
    QTextStream(stdout) << "Datecs printer simulator on " << arguments.at(2) << "\n" << Qt::flush;
    return app.exec();
}
