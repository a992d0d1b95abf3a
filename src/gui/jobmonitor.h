#pragma once

#include "core/object.h"

class ProgressForm;

/// Drives a `ProgressForm` from any thread: each call is logged and passed on to the form
/// by a signal, so the form changes only on the GUI thread. The form is made with the
/// monitor, answers for it under the alias "ProgressForm" and goes with it.
class JobMonitor : public Object
{
    Q_OBJECT
    Q_PROPERTY(bool showForm READ showForm WRITE setShowForm NOTIFY showFormChanged)
    Q_PROPERTY(int taskCount READ taskCount WRITE setTaskCount NOTIFY taskCountChanged)

public:
    Q_INVOKABLE explicit JobMonitor(QObject *parent = nullptr);
    ~JobMonitor() override;

    bool showForm() const { return m_showForm; }
    /// The form's task count; 0 without a form.
    int taskCount() const;
    ProgressForm *form() const { return m_form; }

signals:
    void guiStartMonitor(QString name = QStringLiteral("Progress"), int jobCount = 1);
    void guiStartJob(QString name = QStringLiteral("Job"), int taskCount = 1);
    void guiNextTask(QString name = QString());
    void guiEndMonitor(QString message = QString(), int error = 0);
    void guiShow();
    void guiHide();
    void showFormChanged(bool showForm);
    void taskCountChanged(int taskCount);

public slots:
    void startMonitor(QString name = QStringLiteral("Progress"), int jobCount = 1);
    void startJob(QString name = QStringLiteral("Job"), int taskCount = 1);
    void nextTask(QString name = QString());
    void endMonitor(QString message = QString(), int error = 0);
    /// Shows or hides the form at every call.
    void setShowForm(bool showForm);
    void setTaskCount(int taskCount);

private:
    bool m_showForm = true;
    ProgressForm *m_form;
};
