#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QVBoxLayout;

/// The cash of the fiscal day: shows the newest fiscal period's figures and offers a deposit
/// to start the day or a withdrawal to end it. A button only records `amount` and
/// `direction` (1 start, -1 end) and accepts; the opener books them, or calls
/// `applyToEngine`. Today's deposits and withdrawals the printer did not book are listed,
/// each sent again as the same document by "Pošalji ponovo". GUI thread only.
class FiscalClosureForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(int direction READ direction WRITE setDirection NOTIFY directionChanged)

public:
    Q_INVOKABLE explicit FiscalClosureForm(QWidget *parent = nullptr);

    double amount() const { return m_amount; }
    int direction() const { return m_direction; }

signals:
    void amountChanged(double amount);
    void directionChanged(int direction);

public slots:
    void setAmount(double amount);
    void setDirection(int direction);
    /// Starts (direction 1) or ends the fiscal period on the POS engine with `amount`; false,
    /// logged, without an engine, a finite amount or a chosen direction.
    bool applyToEngine();

private slots:
    void on_start_clicked();
    void on_stop_clicked();
    void on_resend_clicked();

private:
    void addResend(QWidget *content, QVBoxLayout *layout);
    void showResendInfo(const QString &text, bool done);
    /// Asks, for a printer that cannot tell its cash, whether the cashier's report shows
    /// document `id` is missing; true to send it.
    bool confirmBlindResend(int id);
    void tellMismatch(int id, const QString &figures);

    double m_amount = 0;
    int m_direction = 0;
    QLineEdit *m_inDeposit = nullptr;
    QLineEdit *m_inWithdraw = nullptr;
    QListWidget *m_failedCash = nullptr;
    QLabel *m_resendInfo = nullptr;
};
