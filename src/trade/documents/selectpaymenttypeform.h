#pragma once

#include "gui/responsivewidget.h"

#include <QWidget>

class Document;
class DocumentPaymentModel;
class LineEdit;
class NumpadLineEdit;
class PaymentTerminal;
class PaymentType;
class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QToolButton;
class Subject;

/// A compact form for entering the payments of one document: the way of paying (F3 cycles
/// them), a terminal (F4) and a reference where the type asks for them, a guarantor, and
/// the amount, which starts at what is still unpaid. An added payment counts for at most
/// what is still unpaid (its `price`); the rest of what was handed over is change. A cash
/// payment joins the document's cash payment. Not created by the configuration. GUI thread
/// only.
class SelectPaymentTypeForm : public QWidget, public ResponsiveWidget
{
    Q_OBJECT
    Q_PROPERTY(bool minimal READ minimal WRITE setMinimal NOTIFY minimalChanged)

public:
    explicit SelectPaymentTypeForm(QWidget *parent = nullptr);
    ~SelectPaymentTypeForm() override;

    void responsive() override;
    bool minimal() const { return m_minimal; }

    QLabel *placanjeLabel = nullptr;
    QComboBox *placanjeComboBox = nullptr;
    QLabel *bankLabel = nullptr;
    QComboBox *bank = nullptr;
    QLabel *referenceLabel = nullptr;
    LineEdit *reference = nullptr;
    LineEdit *guarantor = nullptr;
    NumpadLineEdit *received = nullptr;
    QToolButton *addPaymentButton = nullptr;

signals:
    void paymentReady();
    void paymentsChanged();
    void minimalChanged(bool minimal);

public slots:
    void setDocument(Document *doc);
    void repaintData();
    void clear();
    void nextPayment();
    void nextTerminal();
    void preparePayment();
    void reset();
    void selectFirstCash();
    void selectFirstVirman();
    void selectFirstDebit();
    void bankReset();
    void paymentReset();
    void selectGuarantor();
    void setGuarantor(Subject *s);
    void editPaymentAmount();
    void on_addPayment_clicked();
    bool addPayment();
    void setMinimal(bool minimal);
    void setVerticalLayout() {}

private slots:
    void on_placanjeComboBox_currentIndexChanged(int index);
    void on_placanjeComboBox_activated(const QString &text);
    void on_reference_textChanged(const QString &text);
    void on_reference_returnPressed();
    void on_bankaComboBox_currentIndexChanged(int index);

private:
    void setupUi();

    Document *m_document = nullptr;
    DocumentPaymentModel *m_payments = nullptr;
    PaymentType *m_type = nullptr;
    PaymentType *m_preparedType = nullptr;
    PaymentTerminal *m_terminal = nullptr;
    QString m_reference;
    Subject *m_guarantor = nullptr;
    QSortFilterProxyModel *m_terminals = nullptr;
    bool m_minimal = false;
};
