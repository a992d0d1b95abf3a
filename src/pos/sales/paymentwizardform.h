#pragma once

#include <QWidget>

class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

/// A three-page walk through a payment (type, terminal with reference, amounts). It only
/// navigates: it records no choice and touches no document. GUI thread only.
class PaymentWizardForm : public QWidget
{
    Q_OBJECT
public:
    explicit PaymentWizardForm(QWidget *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void on_back_clicked();
    void on_next_clicked();

private:
    void goTo(int index);

    QStackedWidget *m_stack = nullptr;
    QListView *m_terminal = nullptr;
    QLineEdit *m_reference = nullptr;
};
