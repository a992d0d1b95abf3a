#pragma once

#include "io/legacy/cport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

/// Driver of the older CUSTOM receipt printer on a legacy port. The caller builds a job in
/// a buffer (text, fonts, alignment, barcode, cuts, logo banks: the printer's escape
/// sequences) and `PotvrdiStampu` sends it in frames "AA 55 11 00 01 02", a length byte,
/// the bytes and a CRC-16 (low byte first). A job longer than one frame's 255 bytes goes
/// in several frames, cut only between commands or letters. The printer answers nothing.
/// Created in code; everything runs on the caller's thread.
class Custom : public QObject
{
    Q_OBJECT

public:
    /// Printer models; nothing depends on the model yet.
    enum VrstaCustom { CustomKube = 0, CustomTG = 1 };
    Q_ENUM(VrstaCustom)

    static constexpr int kMaxPayload = 255;

    explicit Custom(VrstaCustom vrsta = CustomKube, QObject *parent = nullptr);

    void DodijeliPort(CPort *port);
    CPort *port() const { return m_port; }
    VrstaCustom vrsta() const { return m_vrsta; }
    bool isSending() const { return m_sending; }
    QByteArray buffer() const { return m_buffer; }

    /// The frame around one payload of at most 255 bytes.
    static QByteArray frame(const QByteArray &payload);
    /// The frames of the current job, in sending order.
    QList<QByteArray> frames() const;

public slots:
    void Init();
    void FontWideBold();
    void FontNormal();
    void FontSmall();
    void AlignCenter(QString txt);
    void Tekst(QString text);
    void BarKod(QString code);
    void DjelimicnoRezanje();
    void PotpunoRezanje();
    void PrebaciRamUBanku(unsigned char bank);
    void PrebaciBankuURam(unsigned char bank);
    void PosaljiRamBanku(unsigned int size);
    void ProcitajBanku(unsigned char bank, unsigned int size);
    void PotvrdiStampu();
    void TestPrint();

private:
    /// Appends one command that must never be split between frames.
    void append(const QByteArray &command);

    QPointer<CPort> m_port;
    bool m_sending = false;
    VrstaCustom m_vrsta;
    QByteArray m_buffer;
    /// Offsets in the buffer where a frame may end: after each command and each letter.
    QList<int> m_cuts;
};
