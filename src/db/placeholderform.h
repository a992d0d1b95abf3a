#pragma once

#include <QDialog>
#include <QList>

class QFormLayout;
class QLineEdit;

/// The form that asks the operator for the scenario placeholders the installer did not
/// answer: one row per label, holding its default, input hidden for secret labels, and an
/// "OK" button. A question for a serial port offers the machine's serial devices in an
/// editable list with the scenario's default proposed; a device already proposed for another
/// question of the form is never proposed again. Made and run modally by `Baza::dbExec` on the GUI thread, then discarded.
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
    /// The row's line edit; for a serial port question, the one of its list.
    QLineEdit *edit(const QString &label) const;

    /// Whether the question asks for a serial port: its label begins with "Port " and
    /// its default names one ("COM1", "/dev/ttyUSB0").
    static bool asksForSerialPort(const QString &label, const QString &defaultValue);
    /// The serial devices in `folder` as full paths: USB and ACM adapters first (a till's
    /// devices hang on them), then the built-in ports, each kind in number order.
    static QStringList serialDevices(const QString &folder);
    /// Where the form looks for serial devices; "/dev" unless a test points it elsewhere.
    static void setDeviceFolder(const QString &folder);

private:
    /// The proposal of a serial port question: its default unless an earlier question
    /// holds it, else the first device none holds, else nothing.
    QString proposal(const QString &defaultValue, const QStringList &devices) const;

    QFormLayout *m_form;
    QWidget *m_content;
    QList<QPair<QString, QLineEdit *>> m_rows;
};
