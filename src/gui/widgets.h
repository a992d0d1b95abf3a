#pragma once

#include <QKeySequence>
#include <QSize>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

/// Builds the small widgets the screens built in code repeat: a named tool button in the
/// look of its row and a named label. Every widget gets its object name, as the tests, the
/// style sheets and `connectSlotsByName` find widgets by it. The parent owns what is built.
/// GUI thread only.
class Widgets
{
public:
    /// How a row of tool buttons shows itself; a screen keeps one per row and hands it to
    /// every button of the row. What is left at its default is left as Qt has it.
    struct ButtonLook
    {
        constexpr explicit ButtonLook(Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly,
                                      const QSize &iconSize = QSize())
            : style(style)
            , iconSize(iconSize)
        {
        }

        /// At least `height` pixels high.
        constexpr ButtonLook withMinimumHeight(int height) const { return with(&ButtonLook::minimumHeight, height); }
        /// Grows both ways to fill its layout cell.
        constexpr ButtonLook withExpanding() const { return with(&ButtonLook::expanding, true); }
        /// Flat until the pointer is over it.
        constexpr ButtonLook withAutoRaise() const { return with(&ButtonLook::autoRaise, true); }
        /// Never takes the keyboard focus, so the keys of a scanner or a keyboard stay with
        /// the field that has it while a finger presses the button.
        constexpr ButtonLook withoutFocus() const { return with(&ButtonLook::takesFocus, false); }

        Qt::ToolButtonStyle style;
        QSize iconSize; ///< invalid: the style's own size
        int minimumHeight = 0; ///< 0: no minimum
        bool expanding = false;
        bool autoRaise = false;
        bool takesFocus = true;

    private:
        template <class T>
        constexpr ButtonLook with(T ButtonLook::*member, T value) const
        {
            ButtonLook look = *this;
            look.*member = value;
            return look;
        }
    };

    /// A tool button named `name` with the picture of the file or resource `icon` (none when
    /// empty) and `text`, shown as `look` says, pressed also by `shortcut` when there is one.
    static QToolButton *toolButton(const QString &name, const QString &icon, const QString &text, QWidget *parent,
                                   const ButtonLook &look = ButtonLook(),
                                   const QKeySequence &shortcut = QKeySequence());
    /// A label named `name` showing `text`.
    static QLabel *label(const QString &name, const QString &text, QWidget *parent);
};
