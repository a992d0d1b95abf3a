#include "modaldialog.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

ModalDialog::Runner ModalDialog::s_runner;

int ModalDialog::exec(QDialog *dialog)
{
    if (s_runner)
        return s_runner(dialog);
    return dialog->exec();
}

int ModalDialog::exec(QDialog *dialog, const QWidget *over)
{
    placeOver(dialog, over);
    return exec(dialog);
}

QWidget *ModalDialog::mainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMainWindow *>(widget))
            return widget;
    }
    return nullptr;
}

void ModalDialog::placeOver(QDialog *dialog, const QWidget *over)
{
    QWidget *window = over ? over->window() : nullptr;
    if (dialog && window && window != dialog) {
        if (dialog->parentWidget() != window) {
            // Given a parent, a dialog whose flags name no kind of window (the keypad's)
            // would become a widget inside it.
            Qt::WindowFlags flags = dialog->windowFlags();
            if (!(flags & Qt::Window))
                flags |= Qt::Dialog;
            // A new parent takes the keyboard focus off the dialog's widgets: a message box
            // would then give Enter to the first button of its row instead of its default.
            QWidget *focus = dialog->focusWidget();
            dialog->setParent(window, flags);
            if (focus)
                focus->setFocus();
        }
        // Set last: `setModal(true)` before, as many dialogs do, means the whole program.
        dialog->setWindowModality(Qt::WindowModal);
    }
}

void ModalDialog::setRunner(Runner runner)
{
    s_runner = std::move(runner);
}
