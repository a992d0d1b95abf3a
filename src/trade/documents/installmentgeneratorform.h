#pragma once

#include "gui/responsivewidget.h"

#include <QWidget>

class ActionLineEdit;
class DateTimeProxyModel;
class Document;
class NumpadLineEdit;
class QDateEdit;
class QLineEdit;
class QTableView;
class QToolButton;

/// The installment-plan tab of the sales screen: the current document's instalments, the
/// sum its deferred payments leave to cover, and a plan of monthly instalments generated
/// from a count, a first due date and an amount per instalment (the last one takes the
/// rest, in whole cents). Generating again or clearing leaves the stored plan to be
/// deleted by the document's next save; a closed document is refused, and so is a count
/// above `maxCount` (with a message). Due dates start from the system clock's today. GUI
/// thread only.
class InstallmentGeneratorForm : public QWidget, public ResponsiveWidget
{
    Q_OBJECT
    /// The most instalments one plan may have (360: thirty years of monthly instalments).
    Q_PROPERTY(int maxCount READ maxCount WRITE setMaxCount)

public:
    int maxCount() const;
    void setMaxCount(int maxCount);

    explicit InstallmentGeneratorForm(QWidget *parent = nullptr);
    ~InstallmentGeneratorForm() override;

    void responsive() override;

    QTableView *installmentTable = nullptr;
    ActionLineEdit *installmentSum = nullptr;
    QLineEdit *installmentNeed = nullptr;
    QDateEdit *firstDate = nullptr;
    NumpadLineEdit *count = nullptr;
    NumpadLineEdit *amount = nullptr;
    QToolButton *generate = nullptr;

signals:
    void installmentsChanged();

public slots:
    void setCurrentDocument(Document *receipt);
    void prepareForm();
    void selectDate();
    void clearInstallments();

protected:
    void focusInEvent(QFocusEvent *event) override;

private slots:
    void on_generate_clicked();
    void on_count_textChanged(QString const &text);

private:
    void setupUi();
    void showSum();

    Document *m_document = nullptr;
    /// The plan of the current document with its due dates in the system's format; one for
    /// every document the form is given (a view's model set anew leaves its selection model).
    DateTimeProxyModel *m_shownPlan = nullptr;
    int m_maxCount = 360;
};
