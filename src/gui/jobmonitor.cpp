#include "jobmonitor.h"

#include "gui/progressform.h"

#include <QDebug>

JobMonitor::JobMonitor(QObject *parent)
    : Object(parent)
    , m_form(new ProgressForm)
{
    is(QStringLiteral("ProgressForm"), m_form);
    connect(this, &QObject::objectNameChanged, m_form, &QWidget::setWindowTitle);
    connect(this, &JobMonitor::guiStartMonitor, m_form, &ProgressForm::startMonitor);
    connect(this, &JobMonitor::guiStartJob, m_form, &ProgressForm::startJob);
    connect(this, &JobMonitor::guiNextTask, m_form, &ProgressForm::nextTask);
    connect(this, &JobMonitor::guiEndMonitor, m_form, &ProgressForm::endProgress);
    connect(this, &JobMonitor::taskCountChanged, m_form, &ProgressForm::setTaskCount);
    connect(this, &JobMonitor::guiShow, m_form, &QWidget::show);
    connect(this, &JobMonitor::guiHide, m_form, &QWidget::hide);
}

// The form has no parent (it is a window of its own), so it goes with its monitor.
JobMonitor::~JobMonitor()
{
    delete m_form;
}

int JobMonitor::taskCount() const
{
    return m_form ? m_form->taskCount() : 0;
}

void JobMonitor::startMonitor(QString name, int jobCount)
{
    setObjectName(name);
    qDebug() << objectName() << "Starting " << name << " (" << jobCount << " jobs)";
    emit guiStartMonitor(name, jobCount);
    if (m_showForm)
        emit guiShow();
}

void JobMonitor::startJob(QString name, int taskCount)
{
    qDebug() << objectName() << "Starting joob " << name << taskCount << " task(s)";
    emit guiStartJob(name, taskCount);
}

void JobMonitor::nextTask(QString name)
{
    if (!name.isEmpty())
        qDebug() << objectName() << "Starting task " << name;
    emit guiNextTask(name);
}

void JobMonitor::endMonitor(QString message, int error)
{
    if (error != 0) {
        if (message.isEmpty())
            qCritical() << objectName() << "kraj operacije:";
        else
            qCritical() << objectName() << "kraj operacije, poruka:" << message;
    } else {
        if (message.isEmpty())
            qInfo() << objectName() << "kraj operacije:";
        else
            qInfo() << objectName() << "kraj operacije, poruka:" << message;
    }
    emit guiEndMonitor(message, error);
}

void JobMonitor::setShowForm(bool showForm)
{
    if (showForm)
        emit guiShow();
    else
        emit guiHide();
    if (showForm == m_showForm)
        return;
    m_showForm = showForm;
    emit showFormChanged(showForm);
}

void JobMonitor::setTaskCount(int taskCount)
{
    emit taskCountChanged(taskCount);
}
