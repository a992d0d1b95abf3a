#pragma once

#include "io/portinterface.h"

#include <QMap>
#include <QObject>

/// Shares one byte stream (a UDP port to a multiplexer box at a parking island) among up
/// to ten devices. The stream side is `read`/`write` with `received`/`sent`; each device
/// writes through `write0` … `write9` and hears `received0` … `received9`. On the wire a
/// channel's bytes follow "~" and the channel character, a "~" in the data is doubled.
/// Incoming bytes are delivered per channel once per incoming chunk. One thread: the one it
/// lives in.
class PortMUX : public QObject, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)

public:
    Q_INVOKABLE explicit PortMUX(QObject *parent);
    Q_INVOKABLE PortMUX();

    /// Payload positions above this get repeated channel selections before them.
    static constexpr int kPacingThreshold = 64;

    /// The bytes that carry `payload` on `channel`.
    static QByteArray frame(const QByteArray &payload, char channel);

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void received(const QByteArray &data, char channel);
    void sent(const QByteArray &data, char channel);
    void received0(const QByteArray &data);
    void received1(const QByteArray &data);
    void received2(const QByteArray &data);
    void received3(const QByteArray &data);
    void received4(const QByteArray &data);
    void received5(const QByteArray &data);
    void received6(const QByteArray &data);
    void received7(const QByteArray &data);
    void received8(const QByteArray &data);
    void received9(const QByteArray &data);

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    qint64 write(const QByteArray &data, char channel);
    void read(const QByteArray &data, char channel);
    void write0(const QByteArray &data) { write(data, '0'); }
    void write1(const QByteArray &data) { write(data, '1'); }
    void write2(const QByteArray &data) { write(data, '2'); }
    void write3(const QByteArray &data) { write(data, '3'); }
    void write4(const QByteArray &data) { write(data, '4'); }
    void write5(const QByteArray &data) { write(data, '5'); }
    void write6(const QByteArray &data) { write(data, '6'); }
    void write7(const QByteArray &data) { write(data, '7'); }
    void write8(const QByteArray &data) { write(data, '8'); }
    void write9(const QByteArray &data) { write(data, '9'); }

private:
    void decode(char byte);
    void emitNumbered(char channel, const QByteArray &data);

    char m_channel = 0;
    bool m_escape = false;
    QMap<char, QByteArray> m_buffers;
};
