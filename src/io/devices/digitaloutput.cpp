/*
 * Keeps a wanted state beside the reported one and compares the two. turnOn and turnOff first
 * record the wish, then call the virtual sendValue, which is empty here and left for derived
 * classes to fill.
 */
#include "io/devices/digitaloutput.h"

DigitalOutput::DigitalOutput(QObject *parent)
    : DigitalInput(parent)
{
}

void DigitalOutput::setCharWanted(char wanted)
{
    if (m_charWanted == wanted)
        return;
    m_charWanted = wanted;
    emit charWantedChanged(wanted);
    if (wanted != 'X')
        emit requestUpdate();
}

void DigitalOutput::setWanted(bool wanted)
{
    // With nothing wanted, wanted() is the reported value, so asking for that value leaves 'X' in
    // place.
    if (wanted == this->wanted())
        return;
    m_charWanted = wanted ? '1' : '0';
    emit wantedChanged(wanted);
}

bool DigitalOutput::wanted() const
{
    if (m_charWanted == 'X')
        return value();
    return m_charWanted == '1';
}

bool DigitalOutput::isSet() const
{
    return m_charWanted == 'X' || wanted() == value();
}

void DigitalOutput::turnOn()
{
    setCharWanted('1');
    // Runs even if '1' was already wanted, so a repeated call repeats the command.
    sendValue();
}

void DigitalOutput::turnOff()
{
    setCharWanted('0');
    sendValue();
}

void DigitalOutput::pulse(int ms)
{
    Q_UNUSED(ms)
}

void DigitalOutput::sendValue()
{
}
