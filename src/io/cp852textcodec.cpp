#include "cp852textcodec.h"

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

// Displays and ticket printers only need the Serbian/Montenegrin letters; anything else
// keeps its low byte, which is the character itself for ASCII.
QByteArray CP852TextCodec::convertFromUnicode(const QChar *in, int length, ConverterState *) const
{
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        char byte;
        switch (in[i].unicode()) {
        case 0x0106: byte = char(0x8F); break; // Ć
        case 0x0107: byte = char(0x86); break; // ć
        case 0x010C: byte = char(0xAC); break; // Č
        case 0x010D: byte = char(0x9F); break; // č
        case 0x0110: byte = char(0xD1); break; // Đ
        case 0x0111: byte = char(0xD0); break; // đ
        case 0x0160: byte = char(0xE6); break; // Š
        case 0x0161: byte = char(0xE7); break; // š
        case 0x017D: byte = char(0xA6); break; // Ž
        case 0x017E: byte = char(0xA7); break; // ž
        default: byte = char(in[i].unicode() & 0xFF); break;
        }
        out[i] = byte;
    }
    return out;
}
