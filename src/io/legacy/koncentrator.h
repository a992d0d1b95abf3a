#pragma once

#include "io/legacy/cport.h"

#include <QMap>
#include <QObject>
#include <QPointer>

/// The host side of an eight-channel concentrator: one master port carries the traffic of
/// all channels, and one slave port (of kind NULL) per channel stands for the device
/// behind it. What a driver sends on a slave goes out on the master behind "~" and the
/// channel digit, with every "~" doubled; what the master receives is split back onto the
/// slaves. Built from table PortoviMux by `DefinisiKoncentratore`; lives in the thread that
/// built it (normally the GUI thread). The ports are owned elsewhere.
class Koncentrator : public QObject
{
    Q_OBJECT

public:
    static constexpr int kKanala = 8;

    Koncentrator();

    /// Concentrators by the ID of their PortoviMux row.
    static QMap<int, Koncentrator *> mapa;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString opis() const { return m_opis; }
    void setOpis(const QString &opis) { m_opis = opis; }
    CPort *master() const { return m_master; }
    CPort *slave(int kanal) const;

    void setMasterPort(CPort *port);
    void setSlavePort(CPort *port, int kanal);
    void PrimiZnak(char znak);
    void PosaljiPaket(const QByteArray &bytes, unsigned char kanal);

    static void NapraviTabele();
    static void DefinisiKoncentratore();

public slots:
    void PrimiPaket(QByteArray paket);
    void PosaljiPaket0(QByteArray paket);
    void PosaljiPaket1(QByteArray paket);
    void PosaljiPaket2(QByteArray paket);
    void PosaljiPaket3(QByteArray paket);
    void PosaljiPaket4(QByteArray paket);
    void PosaljiPaket5(QByteArray paket);
    void PosaljiPaket6(QByteArray paket);
    void PosaljiPaket7(QByteArray paket);

private:
    void deliver(char znak);
    void detachPorts();

    char m_kanal = 0;
    char m_escape = 0;
    int m_id = 0;
    QString m_opis;
    QPointer<CPort> m_master;
    QPointer<CPort> m_slaves[kKanala];
};
