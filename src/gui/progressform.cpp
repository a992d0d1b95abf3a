/*
 * Shows how far a run of jobs has come. The calls follow one order: startMonitor resets the
 * window, startJob opens a job, nextTask advances within it and endProgress ends the run. The bars
 * themselves hold the counts, each step adding one to the bar's current value.
 */
#include "progressform.h"

#include "core/timer.h"
#include "ui_progressform.h"

ProgressForm::ProgressForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProgressForm)
    , m_hideTimer(new Timer(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    m_hideTimer->setInterval(1000);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

ProgressForm::~ProgressForm()
{
    delete ui;
}

void ProgressForm::startMonitor(QString name, int jobCount)
{
    ui->total->show();
    ui->current->show();
    ui->summary->hide();
    ui->name->setText(name);
    ui->total->setValue(0);
    // A single job has nothing to count: the bar only shows that work goes on.
    ui->total->setMaximum(jobCount == 1 ? 0 : jobCount);
    ui->current->setValue(0);
    ui->current->setMaximum(0);
    ui->close->setEnabled(false);
    ui->message->clear();
}

void ProgressForm::startJob(QString name, int taskCount)
{
    ui->totalLabel->setText(name);
    // The bar counts jobs started, not finished: with three jobs it stands at 1 of 3 while the
    // first one runs.
    ui->total->setValue(ui->total->value() + 1);
    ui->currentLabel->clear();
    setTaskCount(taskCount);
}

void ProgressForm::nextTask(QString name)
{
    ui->currentLabel->setText(name);
    ui->current->setValue(ui->current->value() + 1);
}

void ProgressForm::endProgress(QString message, int error)
{
    ui->total->hide();
    ui->current->hide();
    ui->message->setText(message);
    if (error == 0) {
        m_hideTimer->start();
        return;
    }
    ui->summary->show();
    ui->close->setEnabled(true);
}

void ProgressForm::setTaskCount(int taskCount)
{
    if (taskCount == 1) {
        ui->current->setMaximum(0);
        ui->current->setValue(-1);
    } else {
        ui->current->setMaximum(taskCount);
        ui->current->setValue(0);
    }
    // The bar was reset above even for an unchanged count, because the next job may have as many
    // tasks as the last; only the signal is skipped.
    if (taskCount == m_taskCount)
        return;
    m_taskCount = taskCount;
    emit taskCountChanged(taskCount);
}

void ProgressForm::on_close_clicked()
{
    close();
}
