#pragma once

#include <QDateTime>
#include <QDialog>

namespace Ui {
class DateTimeRangeForm;
}

/// A modal dialog for a period of local date-times: two editors, each with a calendar that
/// picks its date. Opens on the whole previous month. The editors are the source of
/// `dtStart` and `dtStop`, which the caller reads after acceptance. Created, run through
/// `ModalDialog::exec` and deleted by the form that asks; GUI thread only.
class DateTimeRangeForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QDateTime dtStart READ dtStart WRITE setDtStart NOTIFY dtStartChanged)
    Q_PROPERTY(QDateTime dtStop READ dtStop WRITE setDtStop NOTIFY dtStopChanged)

public:
    explicit DateTimeRangeForm(QWidget *parent = nullptr);
    ~DateTimeRangeForm() override;

    QDateTime dtStart() const { return m_dtStart; }
    QDateTime dtStop() const { return m_dtStop; }

public slots:
    /// Stores the value only; the editor keeps showing its own.
    void setDtStart(QDateTime dtStart);
    void setDtStop(QDateTime dtStop);

signals:
    void dtStartChanged(QDateTime dtStart);
    void dtStopChanged(QDateTime dtStop);

private:
    Ui::DateTimeRangeForm *ui;
    QDateTime m_dtStart;
    QDateTime m_dtStop;
};
