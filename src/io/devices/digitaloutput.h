#pragma once

#include "io/devices/digitalinput.h"

/// A switched contact (a barrier, a lamp): the reported state is the input side, the
/// wanted state ('1', '0', or 'X' for nothing wanted) is what the operator or the
/// configuration asked for. The plain output sends nothing; board outputs derive from it
/// and turn `sendValue` and `pulse` into commands. GUI thread.
class DigitalOutput : public DigitalInput
{
    Q_OBJECT
    Q_PROPERTY(char charWanted READ charWanted WRITE setCharWanted NOTIFY charWantedChanged)
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY wantedChanged)

public:
    Q_INVOKABLE explicit DigitalOutput(QObject *parent = nullptr);

    char charWanted() const { return m_charWanted; }

signals:
    void wantedChanged(bool wanted);
    void charWantedChanged(char charWanted);

public slots:
    /// A new wanted state asks the poller for the reported one (`requestUpdate`), unless
    /// nothing is wanted any more.
    void setCharWanted(char wanted);
    /// Records the wish without sending a command.
    void setWanted(bool wanted);
    /// With nothing wanted, the reported value.
    bool wanted() const;
    /// True when nothing is wanted or the reported value is the wanted one.
    bool isSet() const;
    void turnOn();
    void turnOff();
    virtual void pulse(int ms = 500);
    virtual void sendValue();

private:
    char m_charWanted = 'X';
};
