#pragma once

#include <QDialog>
#include <QList>

class QFormLayout;
class QLineEdit;

/// The form that asks the operator for the scenario placeholders the installer did not
/// answer: one row per label, holding its default, input hidden for secret labels, and an
/// "OK" button. Made and run modally by `Baza::dbExec` on the GUI thread, then discarded.
class PlaceholderForm : public QDialog
{
    Q_OBJECT

public:
    explicit PlaceholderForm(QWidget *parent = nullptr);

    /// Adds the row of `label` (shown without a leading "*") with `defaultValue`.
    void addRow(const QString &label, const QString &defaultValue);
    /// Puts the "OK" button under the rows and sizes the form to its content.
    void finish();

    QString value(const QString &label) const;
    QLineEdit *edit(const QString &label) const;

private:
    QFormLayout *m_form;
    QWidget *m_content;
    QList<QPair<QString, QLineEdit *>> m_rows;
};
