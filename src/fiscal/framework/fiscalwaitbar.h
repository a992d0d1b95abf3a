#pragma once

#include <QPointer>
#include <QWidget>

class FiscalPrinter;
class QLabel;

/// The bar that tells the cashier the fiscal printer does not answer while the program waits
/// for it: "Fiskalni štampač na <port> ne odgovara", with "Prekini čekanje", which ends the
/// wait on a receipt (what the receipt then counts as is the printer's to say: unprinted
/// when it never answered). A window of its own, above the others, so it can be pressed
/// while the screen that waits is disabled. Made by the printer when it starts, in the GUI
/// thread; shown when a command goes unanswered and hidden when the printer answers again.
class FiscalWaitBar : public QWidget
{
    Q_OBJECT

public:
    explicit FiscalWaitBar(FiscalPrinter *printer);

    /// Shows the bar naming the printer's port.
    void showSilent();

private:
    QPointer<FiscalPrinter> m_printer;
    QLabel *m_text = nullptr;
};
