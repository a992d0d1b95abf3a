#include "fiscal/drivers/custom.h"

#include "io/crccalc.h"
#include "io/legacy/cport.h"

#include <QDebug>

Custom::Custom(VrstaCustom vrsta, QObject *parent)
    : QObject(parent)
    , m_vrsta(vrsta)
{
}

void Custom::DodijeliPort(CPort *port)
{
    m_port = port;
}

void Custom::append(const QByteArray &command)
{
    m_buffer += command;
    m_cuts << m_buffer.size();
}

void Custom::Init()
{
    m_buffer.clear();
    m_cuts.clear();
    append(QByteArray("\x1B\x40", 2));
}

void Custom::FontWideBold()
{
    append(QByteArray("\x1B\x21\x28", 3));
    append(QByteArray("\x1B\x61\x31", 3));
}

void Custom::FontNormal()
{
    append(QByteArray("\x1B\x21\x02\x0A\x0A", 5));
}

void Custom::FontSmall()
{
    append(QByteArray("\x1B\x21\x01\x0A\x0A", 5));
}

void Custom::AlignCenter(QString txt)
{
    qCritical() << "Ne korisnti se parametar txt" << txt;
    append(QByteArray("\x1B\x61\x31", 3));
}

void Custom::Tekst(QString text)
{
    // Each letter is a unit of its own: a frame may end between letters, never inside one.
    for (int i = 0; i < text.size(); ++i) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        append(text.mid(i, length).toUtf8());
        i += length - 1;
    }
}

void Custom::BarKod(QString code)
{
    // The command announces eight characters: a shorter code would swallow what follows.
    const QByteArray bytes = code.toUtf8();
    if (code.size() != 8 || bytes.size() != 8) {
        qCritical() << "Bar kod mora imati tacno 8 znakova, odbijen:" << code;
        return;
    }
    append(QByteArray("\x1D\x7C\x34\x1D\x77\x02\x1D\x68\xA0\x1D\x48\x32\x1D\x6B\x45\x08", 16) + bytes);
}

void Custom::DjelimicnoRezanje()
{
    append(QByteArray("\x1B\x6D", 2));
}

void Custom::PotpunoRezanje()
{
    append(QByteArray("\x1B\x69", 2));
}

void Custom::PrebaciRamUBanku(unsigned char bank)
{
    append(QByteArray("\x1B\xFE", 2) + char(bank));
}

void Custom::PrebaciBankuURam(unsigned char bank)
{
    append(QByteArray("\x1B\xFC", 2) + char(bank));
}

void Custom::PosaljiRamBanku(unsigned int size)
{
    const unsigned int words = size / 2;
    append(QByteArray("\x1B\xFB", 2) + char(words & 0xFF) + char((words >> 8) & 0xFF));
}

void Custom::ProcitajBanku(unsigned char bank, unsigned int size)
{
    PrebaciBankuURam(bank);
    PosaljiRamBanku(size);
}

QByteArray Custom::frame(const QByteArray &payload)
{
    QByteArray out("\xAA\x55\x11\x00\x01\x02", 6);
    out += char(quint8(payload.size()));
    out += payload;
    const quint16 crc = CRCCalc::CRC16MCURampa(out);
    out += char(crc & 0xFF);
    out += char(crc >> 8);
    return out;
}

QList<QByteArray> Custom::frames() const
{
    QList<QByteArray> out;
    int start = 0;
    int cut = 0;
    while (start < m_buffer.size()) {
        int end = start;
        while (cut < m_cuts.size() && m_cuts.at(cut) - start <= kMaxPayload)
            end = m_cuts.at(cut++);
        if (end == start) // a single command longer than a frame: it cannot be kept whole
            end = qMin(start + kMaxPayload, int(m_buffer.size()));
        out << frame(m_buffer.mid(start, end - start));
        start = end;
    }
    if (out.isEmpty())
        out << frame(QByteArray());
    return out;
}

void Custom::PotvrdiStampu()
{
    m_sending = true;
    for (const QByteArray &f : frames()) {
        if (m_port)
            m_port->PosaljiPaket(f);
    }
    m_sending = false;
}

void Custom::TestPrint()
{
    Init();
    FontWideBold();
    Tekst(QStringLiteral("NASLOV\n"));
    FontNormal();
    Tekst(QStringLiteral("Tekst\n"));
    DjelimicnoRezanje();
    BarKod(QStringLiteral("01234567"));
    FontSmall();
    Tekst(QStringLiteral("Tekst\n"));
    PotpunoRezanje();
    PotvrdiStampu();
}
