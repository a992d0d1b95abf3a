// The CUSTOM receipt printer never answers, so what peers see of this driver is its own
// framing: a job of any text, barcode and logo commands is cut into frames of at most 255
// bytes, only between commands, each with its CRC, and the printer simulator must read back
// exactly the job. The input is the job's text; its first byte picks the commands around it.
#include "fuzzdriver.h"

#include "fiscal/drivers/custom.h"
#include "io/legacy/cport.h"
#include "sim/customprinterdevice.h"
#include "sim/legacyport.h"

#include <cstdlib>

const char *const kFuzzTargetName = "custom";

QList<QByteArray> fuzzSeeds()
{
    return {QByteArray("\0Hvala na kupovini", 18), QByteArray("\1") + QByteArray(300, 'x'),
            QByteArray("\2UKUPNO 12.50\n\xC4\x8C" "a\xC5\xA1" "a"), QByteArray("\7") + QByteArray(600, '\x1B'),
            QByteArray("\3123456789012")};
}

void fuzzFeed(const QByteArray &input)
{
    static CustomPrinterDevice printer;
    static CPort port;
    static bool opened = openOnPty(port, printer, QStringLiteral("custom"));
    if (!opened || input.isEmpty())
        return;
    const int before = printer.payloads().size();
    Custom custom;
    custom.DodijeliPort(&port);
    const quint8 mode = quint8(input.at(0));
    const QString text = QString::fromUtf8(input.mid(1));
    custom.Init();
    if (mode & 1)
        custom.FontWideBold();
    if (mode & 2)
        custom.AlignCenter(text);
    else
        custom.Tekst(text);
    if (mode & 4)
        custom.BarKod(text.left(20));
    if (mode & 8)
        custom.ProcitajBanku(mode >> 4, quint8(input.size()));
    custom.PotpunoRezanje();
    const QList<QByteArray> frames = custom.frames();
    custom.PotvrdiStampu();
    const QByteArray job = custom.buffer();
    Fuzz::pumpUntil([&] { return printer.payloads().size() >= before + frames.size(); });
    QByteArray heard;
    for (const QByteArray &payload : printer.payloads().mid(before))
        heard += payload;
    if (heard != job)
        std::abort();
    for (const QByteArray &frame : frames)
        if (frame.size() > Custom::kMaxPayload + 9)
            std::abort();
}
