#pragma once

#include "core/object.h"

#include <QIcon>

class QTimer;

/// A status icon: paints a state symbol (tick, clock, drum, warning...) into a quarter of
/// a base icon, steady in the top-right quarter or blinking between the top-right and
/// top-left quarters on a 300 ms timer shared by all instances. The owner connects
/// `iconChanged` to its action's `setIcon`. Lives and draws in the GUI thread; a state
/// call made from another thread is queued to it, so job threads may call freely.
class ActiveIcon : public Object
{
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    explicit ActiveIcon(QObject *parent = nullptr);

    QIcon icon() const { return m_icon; }
    /// Shows the greyed base icon and stops blinking, without telling anyone.
    void gray();

    static QTimer *timer;

signals:
    void iconChanged(QIcon icon);

public slots:
    void setIcon(QIcon icon);
    void clear();
    void clock();
    void busy();
    void success();
    void warning();
    void error();
    void onTimer();
    void setOverIcon(QIcon aIcon);
    void db();
    void alarm();
    void enable();
    void disable();
    void search();

private:
    /// True when the call came from another thread and was queued to the icon's own.
    template<class Call>
    bool queuedFromOtherThread(Call call);
    void showState(void (ActiveIcon::*state)(), const char *symbol, bool blink);
    QSize baseSize() const;

    QIcon m_icon;
    QIcon m_alternate;
    QIcon m_base;
    /// The symbol `m_icon` shows through `showState`; null once anything else drew it.
    const char *m_stateSymbol = nullptr;
    bool m_phase = true;
    bool m_blinking = false;
};
