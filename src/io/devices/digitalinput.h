#pragma once

#include "core/object.h"

/// One binary signal of a device (a loop detector, a door contact): the last reported
/// state as a character ('1' on, '0' off, '?' unknown) and the signals that announce its
/// changes. `valueChanged`, `onTrue` and `onFalse` follow the changes of `value()` only: an
/// input that drops to unknown and comes back with its old state announces nothing but
/// `charValueChanged`. A poller calls `updating()` before each poll, so an input nobody
/// reported for a whole poll becomes unknown. GUI thread.
class DigitalInput : public Object
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(char charValue READ charValue WRITE setCharValue NOTIFY charValueChanged)
    /// Active low: the input itself ignores it; outputs choose their commands by it.
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY invertedChanged)

public:
    Q_INVOKABLE explicit DigitalInput(QObject *parent = nullptr);

    bool inverted() const { return m_inverted; }
    /// Staleness check for a poller: with no `setCharValue` since the previous call the
    /// state becomes unknown.
    void updating();

signals:
    void requestUpdate();
    void valueChanged(bool value);
    void charValueChanged(char charValue);
    void onTrue();
    void onFalse();
    /// Declared for configurations that connect to it; the input never emits it.
    void onNull();
    void invertedChanged(bool inverted);

public slots:
    void setCharValue(char value);
    void setValue(bool value);
    void setInverted(bool inverted);
    /// True for '1', false for '0'; while unknown, the state before it became unknown.
    bool value() const;
    char charValue() const { return m_charValue; }

private:
    char m_charValue = '?';
    char m_lastKnown = '?';
    bool m_awaitingUpdate = false;
    bool m_inverted = false;
};
