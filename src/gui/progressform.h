#pragma once

#include <QWidget>

class Timer;
namespace Ui {
class ProgressForm;
}

/// A stay-on-top progress window for an operation of several jobs: one bar counts the
/// jobs, the other the tasks of the current job. A successful end hides it a second later;
/// a failed one leaves it open with its message until "Zatvori" is pressed. It is hidden,
/// never deleted, between operations. Driven by a `JobMonitor`; GUI thread only.
class ProgressForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int taskCount READ taskCount WRITE setTaskCount NOTIFY taskCountChanged)

public:
    Q_INVOKABLE explicit ProgressForm(QWidget *parent = nullptr);
    ~ProgressForm() override;

    int taskCount() const { return m_taskCount; }

signals:
    void taskCountChanged(int taskCount);

public slots:
    void startMonitor(QString name = QStringLiteral("Progress"), int jobCount = 1);
    void startJob(QString name = QStringLiteral("Job"), int taskCount = 1);
    void nextTask(QString name = QString());
    void endProgress(QString message = QString(), int error = 0);
    /// One task gives a busy bar; any other count a bar from 0 to the count.
    void setTaskCount(int taskCount);

private slots:
    void on_close_clicked();

private:
    Ui::ProgressForm *ui;
    int m_taskCount = 0;
    Timer *m_hideTimer;
};
