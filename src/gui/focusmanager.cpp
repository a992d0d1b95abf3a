/*
 * Keeps an ordered list of guarded widget pointers, filled by two methods that append, and
 * searches it from the end when the focus has to go back.
 */
#include "focusmanager.h"

#include <QWidget>

FocusManager *FocusManager::one = nullptr;

FocusManager::FocusManager(QObject *parent)
    : QObject(parent)
{
}

FocusManager *FocusManager::instance()
{
    if (!one)
        one = new FocusManager;
    return one;
}

void FocusManager::addFocusWidget(QWidget *widget)
{
    m_widgets.append(widget);
}

void FocusManager::setCurrentFocus(QWidget *widget)
{
    if (!m_widgets.contains(widget))
        m_widgets.append(widget);
}

// A widget that was destroyed since it was listed is passed over, not focused.
void FocusManager::returnFocus()
{
    for (int i = m_widgets.size() - 1; i >= 0; --i) {
        if (QWidget *widget = m_widgets.at(i)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QList<QWidget *> FocusManager::widgets() const
{
    // Destroyed widgets stay in the list as null entries, so callers must check each pointer.
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : m_widgets)
        list.append(w);
    return list;
}
