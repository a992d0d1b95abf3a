#pragma once

#include "core/object.h"
#include "io/receivelimit.h"

#include <QByteArray>

/// Assembles the characters of a keypad, barcode scanner or ticket reader into lines and
/// announces every complete line (ended by CR or LF) as a number and as a text. Blank
/// lines and CR LF pairs announce nothing; a line longer than `receiveLimit` bytes is
/// dropped whole, with one warning. GUI thread.
class KeyPad : public Object
{
    Q_OBJECT
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit KeyPad(QObject *parent = nullptr);

    /// The default of `receiveLimit`, far above any code a scanner or reader sends.
    static constexpr int kReceiveLimit = 4096;
    int receiveLimit() const { return m_lines.limit().limit(); }

signals:
    void receiveLimitChanged(int receiveLimit);
    /// The line read as a decimal number; 0 when it is not one.
    void inputInt(int value);
    void inputString(QString text);
    /// Declared for wiring; the keypad never sends.
    void sent(const QByteArray &data);

public slots:
    void read(const QByteArray &data);
    /// 0 or less restores the default.
    void setReceiveLimit(int receiveLimit);

private:
    LineBuffer m_lines {kReceiveLimit};
};
