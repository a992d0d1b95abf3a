#include "jobform.h"

#include "core/job.h"
#include "gui/messagelist.h"
#include "gui/modaldialog.h"
#include "ui_jobform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

namespace {
// A window opens for every job, a receipt's fiscalisation among them. An icon read from
// its file has a picture of its own, and each size it is drawn at stays in the pixmap
// cache: once per window, all day. A picture loaded as a pixmap is the one cached copy
// of its file, so the windows' icons share it and its drawn sizes.
QIcon sharedIcon(const QString &file)
{
    return QIcon(QPixmap(file));
}

// Room left around a window that is not shown yet for the frame a window manager adds:
// its title bar above, its borders at the sides.
const QMargins kFrameAllowance(8, 32, 8, 8);
const int kGap = 8;

// The tool bars on screen, in screen coordinates: the till's own (power, shift, printer)
// and those of the screens inside it.
QList<QRect> shownToolBars()
{
    QList<QRect> bars;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *bar = qobject_cast<QToolBar *>(widget);
        if (bar && bar->isVisible())
            bars << QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    }
    return bars;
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
    form->placeClearOfToolBars();
    form->show();
}

void JobForm::documentNumbered(int documentId)
{
    if (documentId <= 0)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<JobForm *>(widget);
        if (!form || !form->m_job)
            continue;
        bool named = false;
        if (form->m_job->property(kDocumentProperty).toInt(&named) == documentId && named)
            form->close();
    }
}

void JobForm::placeClearOfToolBars()
{
    // The window has no parent (it outlives any screen that started the job), so nothing
    // places it: it opened at the screen's top left, over the till's power, shift and
    // printer buttons, while the cashier still needed them.
    QRect area;
    if (auto *window = qobject_cast<QMainWindow *>(ModalDialog::mainWindow())) {
        QWidget *central = window->centralWidget();
        area = central ? QRect(central->mapToGlobal(QPoint(0, 0)), central->size())
                       : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return;
    // The height is the folded log's, measured on laid-out widgets: lay them out first.
    layout()->activate();
    if (ui->errors->isHidden())
        hideDetails();
    area -= QMargins(kGap, kGap, kGap, kGap) + kFrameAllowance;
    const QSize size = this->size();
    const QList<QRect> bars = shownToolBars();
    // The corners away from the top left first: the lower right is where the cashier's
    // eye goes after a receipt, and the main tool bar lies at the top or the left.
    const QList<QPoint> corners = {
        QPoint(area.right() - size.width() + 1, area.bottom() - size.height() + 1),
        QPoint(area.left(), area.bottom() - size.height() + 1),
        QPoint(area.right() - size.width() + 1, area.top()),
        QPoint(area.left(), area.top()),
    };
    for (const QPoint &corner : corners) {
        const QRect framed = QRect(corner, size) + kFrameAllowance;
        bool clear = true;
        for (const QRect &bar : bars)
            clear = clear && !framed.intersects(bar);
        if (clear) {
            move(corner);
            return;
        }
    }
    move(corners.first());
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
    // The stop button, sized for a finger, is the taller one in the progress row.
    const int progressRow = qMax(ui->progress->height(), qMax(ui->terminate->height(), ui->terminate->minimumHeight()));
    fixHeight(progressRow + ui->name->height() + ui->lastError->height() + ui->errorIcon->height()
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
