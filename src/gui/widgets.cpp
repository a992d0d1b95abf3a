#include "gui/widgets.h"

#include <QIcon>
#include <QLabel>
#include <QToolButton>

QToolButton *Widgets::toolButton(const QString &name, const QString &icon, const QString &text, QWidget *parent,
                                 const ButtonLook &look, const QKeySequence &shortcut)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(QIcon(icon));
    // A size set by hand no longer follows the style's (nor a tool bar's), so only a chosen
    // one is set.
    if (look.iconSize.isValid())
        button->setIconSize(look.iconSize);
    button->setToolButtonStyle(look.style);
    if (look.minimumHeight > 0)
        button->setMinimumHeight(look.minimumHeight);
    if (look.expanding)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (look.autoRaise)
        button->setAutoRaise(true);
    if (!look.takesFocus)
        button->setFocusPolicy(Qt::NoFocus);
    if (!shortcut.isEmpty())
        button->setShortcut(shortcut);
    return button;
}

QLabel *Widgets::label(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}
