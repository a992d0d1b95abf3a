#pragma once

#include "fiscal/framework/payment.h"
#include "gui/responsivewidget.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QWidget>

class ActionLineEdit;
class ActiveIcon;
class Document;
class DocumentPaymentModel;
class NumpadLineEdit;
class PaymentType;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QToolButton;
class Subject;

/// The payments tab of the sales screen: lists the current document's payments and adds
/// new ones of the chosen way of paying, asking for a terminal, a reference, a guarantor
/// and a due date as the way of paying demands, and refusing change, sole-type mixes and
/// badly formed references. Holds no data of its own: the payments live in the document's
/// payment model. GUI thread only.
class PaymentsForm : public QWidget, public ResponsiveWidget
{
    Q_OBJECT
    Q_PROPERTY(int dueDays READ dueDays WRITE setDueDays NOTIFY dueDaysChanged)

public:
    explicit PaymentsForm(QWidget *parent = nullptr);
    ~PaymentsForm() override;

    void responsive() override {}
    int dueDays() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    /// The type at the combo's current row, or null.
    PaymentType *selectedType() const { return m_type; }
    const Payment &pendingPayment() const { return m_pending; }
    QString referencePattern() const { return m_pattern.pattern(); }
    Subject *guarantorSubject() const { return m_guarantor; }

signals:
    void paymentsChanged();
    void paymentReady();
    void dueDaysChanged(int dueDays);
    void tapAndHoldItemEvent(QPoint pos);

public slots:
    void loadDocument();
    void setDocument(Document *document);
    void editPaymentAmount();
    bool addPayment();
    void repaintData();
    void clear();
    void reset();
    void payDefaultCash();
    void selectLastRow();
    void setFirstCash();
    void setFirstVirman();
    void setFirstDebit();
    void bankReset();
    void paymentReset();
    void nextPayment();
    void nextTerminal();
    bool preparePayment();
    void selectGuarantor();
    void clearGuarantor();
    void deleteAll();
    void setDueDays(int dueDays);
    void paymentsTableMenu(QPoint pos);
    void on_addPayment_clicked();
    void paymentWizzard();
    void selectAll();
    void deleteSelected();
    void on_placanjeComboBox_currentIndexChanged(int index);
    void on_bank_currentIndexChanged(int index);
    void on_reference_textChanged(QString const &text);
    void on_reference_returnPressed();
    void on_dueDays_valueChanged(int days);
    void on_dueDate_dateTimeChanged(QDateTime const &date);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void setupUi();
    /// False (with the critical line naming `operation`) when the document is closed, or
    /// with a warning when there is no document yet.
    bool editable(const char *operation) const;
    /// Asks before an amount far above the total; true to go on.
    bool confirmLargeAmount(const QString &text) const;
    void setRowVisible(QWidget *label, QWidget *field, bool visible);

    Document *m_document = nullptr;
    DocumentPaymentModel *m_model = nullptr;
    PaymentType *m_type = nullptr;
    Payment m_pending;
    QRegularExpression m_pattern;
    Subject *m_guarantor = nullptr;
    ActiveIcon *m_guarantorIcon = nullptr;
    QSortFilterProxyModel *m_terminals = nullptr;

    QLabel *m_typeLabel = nullptr;
    QComboBox *m_typeBox = nullptr;
    QLabel *m_bankLabel = nullptr;
    QComboBox *m_bank = nullptr;
    QLabel *m_referenceLabel = nullptr;
    ActionLineEdit *m_reference = nullptr;
    QLabel *m_guarantorLabel = nullptr;
    ActionLineEdit *m_guarantorEdit = nullptr;
    QLabel *m_dueLabel = nullptr;
    QDateTimeEdit *m_dueDate = nullptr;
    QSpinBox *m_dueDays = nullptr;
    NumpadLineEdit *m_received = nullptr;
    QToolButton *m_addPayment = nullptr;
    QTableView *m_payments = nullptr;
    QAction *m_actionDeleteAll = nullptr;
    QAction *m_actionDelete = nullptr;
};
