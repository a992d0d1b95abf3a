#pragma once

#include <QString>
#include <QWidget>

class Ui_TicketPrinterForm;

/// A status strip for one ticket printer beside the gate it serves: the printer's name and
/// its last state (busy, ready, print error), and two buttons, hidden until
/// `showControls`, with which an operator makes the printer announce the current ticket
/// printed or failed. Bound by `setViewee`; a second binding adds to the first. Owned by
/// its parent widget; GUI thread only.
class TicketPrinterForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TicketPrinterForm(QWidget *parent = nullptr);
    ~TicketPrinterForm() override;

public slots:
    void setViewee(const QString &path);
    void busyChanged(bool busy);
    void ticketCompleted();
    void ticketFailed();
    void showControls();
    void hideControls();

private:
    Ui_TicketPrinterForm *ui;
};
