// The project's simulator of a fiscal printer, run by hand on the other side of the pseudo
// terminal a port with a "COM" name opened (scripts/printer-simulator.sh): the same device
// the driver tests talk to, answering the program as the printer would.
#include "sim/datecsprinterdevice.h"

#include <QCoreApplication>
#include <QTextStream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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
    // A printer plugged in late never hears what the program wrote to the line before:
    // a deposit sent to an empty line must not be booked when the simulator comes. The
    // terminal's input is dropped through a second descriptor, the simulator's own still
    // open, so the program's side sees no hang-up.
    const int line = ::open(arguments.at(2).toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (line < 0 || ::tcflush(line, TCIFLUSH) != 0) {
        err << "cannot drop what was written to " << arguments.at(2) << " before\n";
        return 1;
    }
    ::close(line);
    QTextStream(stdout) << "Datecs printer simulator on " << arguments.at(2) << "\n" << Qt::flush;
    return app.exec();
}
