#pragma once

#include "io/devices/digitaloutput.h"

#include <QByteArray>

/// The relay output of an access-control controller board (a gate's barrier). Turns the
/// wanted state, pulses and the pass action into the board's two-letter commands and hands
/// them, unframed, to whatever `sent` is wired to (in the scenarios the multi-drop layer,
/// which adds the board's address and channel). Replies come back through `read` and are
/// passed on unparsed. GUI thread.
class DigitalOutputHEX : public DigitalOutput
{
    Q_OBJECT
    /// Two letters sent by `pass()`; anything else makes `pass()` a 500 ms pulse.
    Q_PROPERTY(QString passCommand READ passCommand WRITE setPassCommand NOTIFY passCommandChanged)

public:
    Q_INVOKABLE explicit DigitalOutputHEX(QObject *parent = nullptr);

    QString passCommand() const { return m_passCommand; }

    /// The board's duration letter for a pulse of `ms` milliseconds: 'a' (5 ms) to 'z'
    /// (4435 ms) on a geometric scale, the shortest letter that lasts at least about `ms`.
    static char pulseLetter(int ms);

signals:
    void sent(const QByteArray &data);
    void received(const QByteArray &data);
    void passCommandChanged(QString passCommand);

public slots:
    qint64 write(const QByteArray &data);
    void read(const QByteArray &data);
    void sendValue() override;
    void pulse(int ms = 500) override;
    virtual void pass();
    void setPassCommand(QString passCommand);

private:
    QString m_passCommand = QStringLiteral("nj");
};
