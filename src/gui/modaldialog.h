#pragma once

#include <functional>

class QDialog;

/// Runs the modal dialogs of the GUI widgets (the keypad, the inspector's argument dialog,
/// confirmations). Tests replace the runner to answer a dialog without a screen: the
/// runner gets the built dialog, may work its widgets, and returns its result code.
/// GUI thread only.
class ModalDialog
{
public:
    using Runner = std::function<int(QDialog *dialog)>;

    /// Runs `dialog` through the runner, or `QDialog::exec` when none is set.
    static int exec(QDialog *dialog);
    /// An empty runner restores `QDialog::exec`.
    static void setRunner(Runner runner);

private:
    static Runner s_runner;
};
