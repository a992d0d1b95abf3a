#include "modaldialog.h"

#include <QDialog>

ModalDialog::Runner ModalDialog::s_runner;

int ModalDialog::exec(QDialog *dialog)
{
    if (s_runner)
        return s_runner(dialog);
    return dialog->exec();
}

void ModalDialog::setRunner(Runner runner)
{
    s_runner = std::move(runner);
}
