#include "io/cp852textcodec.h"

#include "io/textfallback.h"

#include <QHash>

namespace {
// Code page 852, bytes 0x80 to 0xFF: the characters the printer's and the display's
// table 852 shows there. Below 0x80 it is ASCII.
const char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106, // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A, // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E, // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A, // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE, // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161, // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4, // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0, // F8
};

const QHash<char32_t, char> &bytesOfUpperHalf()
{
    static const QHash<char32_t, char> map = [] {
        QHash<char32_t, char> out;
        for (int i = 0; i < 128; ++i)
            out.insert(kUpperHalf[i], char(0x80 + i));
        // A printer's 0xFF is not always blank; a plain space is.
        out.remove(0x00A0);
        return out;
    }();
    return map;
}
} // namespace

bool CP852TextCodec::holds(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || bytesOfUpperHalf().contains(c);
}

QByteArray CP852TextCodec::name() const
{
    return QByteArrayLiteral("IBM852");
}

QList<QByteArray> CP852TextCodec::aliases() const
{
    return { "IBM852", "QT852", "CP852", "ibm-852", "csPCp852" };
}

int CP852TextCodec::mibEnum() const
{
    return 2010;
}

QString CP852TextCodec::convertToUnicode(const char *in, int length, ConverterState *) const
{
    return QString::fromLatin1(in, length);
}

// A character outside the table must not go out as its low byte: on a printer or a
// display a byte below 0x20 is a command (GS, ESC, FS, a clear). What the table lacks is
// written with what it has (Cyrillic in Latin letters, then those in their 852 bytes).
QByteArray CP852TextCodec::convertFromUnicode(const QChar *in, int length, ConverterState *) const
{
    const QString fitted = TextFallback::fit(QString(in, length), holds);
    QByteArray out;
    out.reserve(fitted.size());
    const QHash<char32_t, char> &upper = bytesOfUpperHalf();
    for (const QChar c : fitted)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : upper.value(c.unicode(), '?'));
    return out;
}
