#include "io/devices/digitaloutputhex.h"

DigitalOutputHEX::DigitalOutputHEX(QObject *parent)
    : DigitalOutput(parent)
{
}

qint64 DigitalOutputHEX::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void DigitalOutputHEX::read(const QByteArray &data)
{
    emit received(data);
}

// "i1" closes the relay, "i0" opens it; an active-low output swaps them.
void DigitalOutputHEX::sendValue()
{
    const bool on = charWanted() == '1';
    write(on != inverted() ? QByteArrayLiteral("i1") : QByteArrayLiteral("i0"));
}

// "p" pulses the relay closed, "b" open (for an active-low output).
void DigitalOutputHEX::pulse(int ms)
{
    QByteArray command(1, inverted() ? 'b' : 'p');
    command.append(pulseLetter(ms));
    write(command);
}

// Letter j lasts 5 * c(j) ms with c(0) = 1 and c(j) = int(1.25 * c(j-1) + 1), the table
// the board firmware counts with.
char DigitalOutputHEX::pulseLetter(int ms)
{
    if (ms <= 9)
        return 'a';
    const int steps = ms / 5;
    int c = 1;
    for (char letter = 'b'; letter <= 'z'; ++letter) {
        c = int(1.25 * c + 1);
        if (c >= steps)
            return letter;
    }
    return 'z';
}

void DigitalOutputHEX::pass()
{
    if (m_passCommand.size() == 2)
        write(m_passCommand.toLatin1());
    else
        pulse(500);
}

void DigitalOutputHEX::setPassCommand(QString passCommand)
{
    if (m_passCommand == passCommand)
        return;
    m_passCommand = passCommand;
    emit passCommandChanged(passCommand);
}
