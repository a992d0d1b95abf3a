#pragma once

#include <QObject>
#include <QStringList>

class QTimer;
class QWidget;

/// Plays the cashier inside the running program, loaded into it as Qt's testability
/// library: waits for the sales screen, types the barcodes of one sale into its search
/// field (those the open sale does not hold yet), pays in cash and closes the sale with
/// the screen's close button. Answers the shift-user choice and acknowledges message
/// boxes as a cashier would. Knows the program only through Qt's object tree (class and
/// object names, slots and properties), so it links nothing of the program. Writes one
/// line per step to standard output ("cashier scan 1 done"), flushed at once, so the
/// process driving the program can time its faults. Lives in the GUI thread.
class Cashier : public QObject
{
    Q_OBJECT

public:
    explicit Cashier(QObject *parent = nullptr);

    /// Starts playing; the barcodes come from KELVORA_CASHIER_BARCODES (comma separated)
    /// and the pause between steps from KELVORA_CASHIER_PAUSE (ms).
    void start();

private:
    enum class Step { WaitScreen, Scan, Pay, Close, Done };

    void tick();
    bool answerDialogs();
    QWidget *salesScreen() const;
    int lineCount(QWidget *screen) const;
    void say(const QString &line);

    QTimer *m_timer = nullptr;
    QStringList m_barcodes;
    Step m_step = Step::WaitScreen;
    int m_pause = 50;
    bool m_closing = false;
    int m_attempts = 0;
    QStringList m_seenDialogs;
};
