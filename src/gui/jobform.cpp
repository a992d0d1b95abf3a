#include "jobform.h"

#include "core/job.h"
#include "gui/messagelist.h"
#include "ui_jobform.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

namespace {
// A window opens for every job, a receipt's fiscalisation among them. An icon read from
// its file has a picture of its own, and each size it is drawn at stays in the pixmap
// cache: once per window, all day. A picture loaded as a pixmap is the one cached copy
// of its file, so the windows' icons share it and its drawn sizes.
QIcon sharedIcon(const QString &file)
{
    return QIcon(QPixmap(file));
}
} // namespace

JobForm::JobForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::JobForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->terminate->setIcon(sharedIcon(QStringLiteral(":/RES/Cancel.png")));
    ui->details->setIcon(sharedIcon(QStringLiteral(":/RES/Go down.png")));
    ui->errorIcon->setPixmap(sharedIcon(QStringLiteral(":/RES/Error.png")).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    ui->progress->setTextVisible(true);
    hideDetails();
}

JobForm::~JobForm()
{
    // The window's hold on the job ends with the window.
    if (m_job)
        m_job->release();
    delete ui;
}

void JobForm::openFor(Job *job)
{
    auto *form = new JobForm();
    form->setJob(job);
    form->show();
}

void JobForm::setJob(Job *job)
{
    m_job = job;
    job->retain();
    connect(job, &Job::finished, this, &JobForm::onJobFinished);
    connect(job, &Job::nameChanged, ui->name, &QLabel::setText);
    connect(job, &Job::totalChanged, this, &JobForm::setTotal);
    connect(job, &Job::completedChanged, this, &JobForm::setCompleted);
    connect(job, &Job::errorCountChanged, this, &JobForm::setErrorCount);
    connect(job, &Object::lastErrorChanged, this, &JobForm::setLastError);
    connect(job, &Job::terminateChanged, ui->terminate, &QWidget::setDisabled);
    connect(
        ui->terminate, &QToolButton::clicked, this,
        [this] {
            if (m_job)
                m_job->setTerminate(true);
            if (m_finished)
                close();
        },
        Qt::DirectConnection);

    setWindowTitle(job->name());
    setErrorCount(job->errorCount());
    setTotal(job->total());
    setCompleted(job->completed());
    ui->name->setText(job->name());
    ui->terminate->setDisabled(job->terminate());
    setLastError(job->lastError());
    if (job->isFinished())
        delayedClose(1000);
}

void JobForm::updateProgressText()
{
    ui->textProgress->setText(QStringLiteral("%1/%2").arg(ui->progress->value()).arg(ui->progress->maximum()));
}

void JobForm::setTotal(int total)
{
    ui->progress->setMaximum(total);
    updateProgressText();
}

void JobForm::setCompleted(int completed)
{
    ui->progress->setValue(completed);
    updateProgressText();
}

void JobForm::setErrorCount(int count)
{
    ui->details->setVisible(count >= 2);
    // A job that talks to a server counts -1 when no answer came at all: not a number of
    // failed records the operator could look for.
    ui->errorIcon->setVisible(count >= 1 || count < 0);
    ui->errorCount->setText(count == 0 ? QString()
                                       : count < 0 ? tr("server nije dostupan (nema odgovora)") : QString::number(count));
}

void JobForm::setLastError(QString raw)
{
    // The job keeps its text as raised; the form shows it in plain words.
    const QString text = MessageList::plainWords(raw);
    ui->lastError->setText(text);
    ui->errors->appendHtml(text);
    setFixedWidth(width());
    adjustSize();
}

void JobForm::onJobFinished(bool success)
{
    m_finished = true;
    if (success || !ui->terminate->isEnabled())
        close();
}

void JobForm::delayedClose(int ms)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    timer->start(ms);
}

void JobForm::fixHeight(int height)
{
    const int maxHeight = maximumHeight();
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
    setMinimumHeight(0);
    setMaximumHeight(maxHeight);
}

void JobForm::showDetails()
{
    ui->errors->show();
    fixHeight(ui->errors->height() + height() + ui->verticalLayout->spacing());
}

void JobForm::hideDetails()
{
    ui->errors->hide();
    const QMargins m = ui->verticalLayout->contentsMargins();
    fixHeight(ui->progress->height() + ui->name->height() + ui->lastError->height() + ui->errorIcon->height()
              + 3 * ui->verticalLayout->spacing() + m.top() + m.bottom());
}

void JobForm::on_details_clicked()
{
    if (!ui->errors->isHidden())
        hideDetails();
    else
        showDetails();
}

void JobForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)
        close();
}
