/*
 * Shows log messages in a text box in two steps. `newMessage` filters, stamps and shortens a
 * message and puts it in `m_pending`; `flush` later writes the whole batch as one edit. A
 * single-shot timer links the two, started by the first message of a batch. Clearing has to empty
 * both the batch and the text, or old messages would reappear.
 */
#include "gui/messageloggerform.h"

#include "core/coremessagehandler.h"
#include "core/systemclock.h"
#include "ui_messageloggerform.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
constexpr qreal kPanelIdle = 0.25;
constexpr int kPanelMargin = 20;
} // namespace

MessageLoggerForm::MessageLoggerForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MessageLoggerForm)
{
    connect(this, &QObject::objectNameChanged, this, &QWidget::setWindowTitle);
    ui->setupUi(this);
    ui->textEdit->move(0, 0);
    // The document itself drops its oldest paragraphs beyond this number, so `flush` never has to
    // trim it.
    ui->textEdit->document()->setMaximumBlockCount(kMaxParagraphs);
    placeChildren();

    panelOpacity = new QGraphicsOpacityEffect(ui->actions);
    panelOpacity->setOpacity(kPanelIdle);
    ui->actions->setGraphicsEffect(panelOpacity);
    ui->actions->installEventFilter(this);

    // With no handler registered the cast gets null and nothing is connected: the form still works
    // but stays empty unless `newMessage` is called directly.
    const QList<QObject *> handlers = Object::findClass(QStringLiteral("CoreMessageHandler"));
    if (auto *handler = qobject_cast<CoreMessageHandler *>(handlers.isEmpty() ? nullptr : handlers.last()))
        m_handlerConnection = connect(handler, &CoreMessageHandler::messageReceived, this, &MessageLoggerForm::newMessage);

    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &MessageLoggerForm::flush);
    // The form's button clears the text itself; what is still gathered goes with it.
    connect(ui->pushButton, &QAbstractButton::clicked, this, &MessageLoggerForm::clearMessages);

    auto *clear = new QAction(this);
    clear->setShortcut(QKeySequence(Qt::Key_F5));
    connect(clear, &QAction::triggered, this, &MessageLoggerForm::clearMessages);
    addAction(clear);
}

MessageLoggerForm::~MessageLoggerForm()
{
    // Must come before the delete, since `newMessage` reads check boxes that belong to `ui`.
    disconnect(m_handlerConnection);
    delete ui;
}

void MessageLoggerForm::newMessage(QtMsgType type, QString message)
{
    // Stamped when the message gets here, not when it is written, so the waiting time in the batch
    // does not show.
    const QString time = SystemClock::now().toString(QStringLiteral("HH:mm:ss.zzz\t"));
    QCheckBox *filter = nullptr;
    QColor colour = Qt::magenta;
    // Info and warning share one check box, as do critical and fatal, and differ at most in
    // colour. A type not listed has no check box, so it is always kept, in magenta.
    switch (type) {
    case QtDebugMsg:
        filter = ui->debug;
        colour = Qt::darkGray;
        break;
    case QtInfoMsg:
        filter = ui->window;
        colour = Qt::darkGreen;
        break;
    case QtWarningMsg:
        filter = ui->window;
        colour = Qt::black;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        filter = ui->popup;
        colour = Qt::red;
        break;
    }
    if (filter && !filter->isChecked())
        return;
    // The size in the note is read before the assignment, so it is the full one: a message of 5000
    // characters shows its first 2000 and the number 5000.
    if (message.size() > kMaxParagraphLength)
        message = message.left(kMaxParagraphLength) + tr(" … (ukupno %1 znakova, cijela poruka je u dnevniku)").arg(message.size());
    m_pending.append({colour, time + message});
    // More than the text keeps would only be written to be dropped.
    if (m_pending.size() > kMaxParagraphs)
        m_pending.remove(0, m_pending.size() - kMaxParagraphs);
    // A running timer is not restarted, or a steady stream of messages would put off the writing
    // for ever. Messages at 0 and 60 ms are both due at 100 ms.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

// One edit of the document for all that was gathered: its layout is brought up to date
// once, not after every message. Plain text: a message is shown as it was raised, never
// read as markup.
void MessageLoggerForm::flush()
{
    // `flush` can also be called directly, and the timer would then fire for a batch already
    // written.
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    QTextEdit *edit = ui->textEdit;
    QScrollBar *bar = edit->verticalScrollBar();
    // Read before the insertion, which moves the maximum. Someone who has scrolled up to read is
    // left there; only a view already at the end follows the new text.
    const bool atBottom = bar->value() == bar->maximum();
    QTextDocument *document = edit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (const Pending &message : qAsConst(m_pending)) {
        format.setForeground(message.colour);
        // An empty document already has one paragraph, and the first message goes into it; a new
        // block there would leave a blank line on top.
        if (!document->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(message.text, format);
    }
    cursor.endEditBlock();
    m_pending.clear();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void MessageLoggerForm::clearMessages()
{
    m_pending.clear();
    m_flushTimer.stop();
    ui->textEdit->clear();
}

void MessageLoggerForm::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

// The frame has no layout: the text fills the form and the panel floats over its top
// right corner.
void MessageLoggerForm::placeChildren()
{
    ui->textEdit->setGeometry(rect());
    ui->actions->move(width() - ui->actions->width() - kPanelMargin, kPanelMargin);
    ui->actions->resize(ui->actions->sizeHint());
}

bool MessageLoggerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->actions) {
        if (event->type() == QEvent::Enter)
            panelOpacity->setOpacity(1.0);
        else if (event->type() == QEvent::Leave)
            panelOpacity->setOpacity(kPanelIdle);
    }
    // The events are only watched, so the panel still handles them itself.
    return false;
}
