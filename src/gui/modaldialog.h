#pragma once

#include <functional>

class QDialog;
class QWidget;

/// Runs the modal dialogs of the GUI widgets (the keypad, the inspector's argument dialog,
/// confirmations, the cashier's choosers). Tests replace the runner to answer a dialog
/// without a screen: the runner gets the built dialog, may work its widgets, and returns
/// its result code. GUI thread only.
class ModalDialog
{
public:
    using Runner = std::function<int(QDialog *dialog)>;

    /// Runs `dialog` through the runner, or `QDialog::exec` when none is set.
    static int exec(QDialog *dialog);
    /// Runs `dialog` modal to the window `over` is in, and to that window only: the window
    /// and those above it wait for the answer, while the program's other windows (the
    /// window of critical lines, the printer's wait bar, a back-office window) stay usable.
    /// The dialog becomes a window of that window's (so it is freed with it at the latest);
    /// the runner sees it so. Without `over`, as `exec(dialog)`.
    static int exec(QDialog *dialog, const QWidget *over);
    /// Makes `dialog` a window of the window `over` is in, modal to that window only, as
    /// `exec(dialog, over)` does, for a dialog another runner shows. Nothing without `over`.
    static void placeOver(QDialog *dialog, const QWidget *over);
    /// The program's main window (the first shown top-level QMainWindow); null without one.
    /// For a dialog of code that holds no widget of its own, such as the sales engine's.
    static QWidget *mainWindow();
    /// An empty runner restores `QDialog::exec`.
    static void setRunner(Runner runner);

private:
    static Runner s_runner;
};
