#include "io/devices/digitalinput.h"

DigitalInput::DigitalInput(QObject *parent)
    : Object(parent)
{
}

void DigitalInput::setCharValue(char value)
{
    m_awaitingUpdate = false;
    if (value == m_charValue)
        return;
    char before = m_charValue;
    if (m_charValue == '?') {
        before = m_lastKnown;
    } else if (value == '?') {
        m_lastKnown = m_charValue;
        m_charValue = '?';
        emit charValueChanged('?');
        return;
    }
    if (value == '0' && before == '1') {
        emit valueChanged(false);
        emit onFalse();
    } else if (value == '1' && (before == '0' || before == '?')) {
        emit valueChanged(true);
        emit onTrue();
    }
    m_charValue = value;
    emit charValueChanged(value);
}

void DigitalInput::setValue(bool value)
{
    setCharValue(value ? '1' : '0');
}

void DigitalInput::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit invertedChanged(inverted);
}

bool DigitalInput::value() const
{
    if (m_charValue == '1')
        return true;
    if (m_charValue == '0')
        return false;
    return m_lastKnown == '1';
}

void DigitalInput::updating()
{
    if (m_awaitingUpdate)
        setCharValue('?');
    m_awaitingUpdate = true;
}
