#pragma once

#include "core/object.h"

#include <QByteArray>

/// Assembles the characters of a keypad, barcode scanner or ticket reader into lines and
/// announces every complete line (ended by CR or LF) as a number and as a text. Blank
/// lines and CR LF pairs announce nothing. GUI thread.
class KeyPad : public Object
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit KeyPad(QObject *parent = nullptr);

signals:
    /// The line read as a decimal number; 0 when it is not one.
    void inputInt(int value);
    void inputString(QString text);
    /// Declared for wiring; the keypad never sends.
    void sent(const QByteArray &data);

public slots:
    void read(const QByteArray &data);

private:
    QByteArray m_line;
};
