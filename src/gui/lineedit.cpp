#include "lineedit.h"

#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void LineEdit::setDouble(double value)
{
    setText(QString::number(value, 'g', 6));
}

void LineEdit::setInt(int value)
{
    setText(QString::number(value));
}

void LineEdit::setVariant(QVariant value)
{
    setText(value.toString());
}

void LineEdit::setBool(bool value)
{
    setText(QVariant(value).toString());
}

void LineEdit::addIgnoreKey(Qt::Key key)
{
    if (!m_ignoredKeys.contains(key))
        m_ignoredKeys.append(key);
}

// An unhandled key press goes on to the parent widget, which is how a form gets the keys
// it reserved (the item entry form reads "*" as its quantity key).
bool LineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_ignoredKeys.contains(static_cast<Qt::Key>(key->key()))) {
            qDebug() << "LineEdit event ignored" << key->text();
            return false;
        }
    }
    return QLineEdit::event(event);
}

void LineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusIn();
    if (event->reason() == Qt::MouseFocusReason)
        emit mouseFocusIn();
    selectAll();
}

void LineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusOut();
}
