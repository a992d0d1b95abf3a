#include "gui/messageloggerform.h"

#include "core/coremessagehandler.h"
#include "core/systemclock.h"
#include "ui_messageloggerform.h"

#include <QAction>
#include <QGraphicsOpacityEffect>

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
    ui->textEdit->document()->setMaximumBlockCount(kMaxParagraphs);
    placeChildren();

    panelOpacity = new QGraphicsOpacityEffect(ui->actions);
    panelOpacity->setOpacity(kPanelIdle);
    ui->actions->setGraphicsEffect(panelOpacity);
    ui->actions->installEventFilter(this);

    const QList<QObject *> handlers = Object::findClass(QStringLiteral("CoreMessageHandler"));
    if (auto *handler = qobject_cast<CoreMessageHandler *>(handlers.isEmpty() ? nullptr : handlers.last()))
        m_handlerConnection = connect(handler, &CoreMessageHandler::messageReceived, this, &MessageLoggerForm::newMessage);

    auto *clear = new QAction(this);
    clear->setShortcut(QKeySequence(Qt::Key_F5));
    connect(clear, &QAction::triggered, ui->textEdit, &QTextEdit::clear);
    addAction(clear);
}

MessageLoggerForm::~MessageLoggerForm()
{
    disconnect(m_handlerConnection);
    delete ui;
}

void MessageLoggerForm::newMessage(QtMsgType type, QString message)
{
    const QString time = SystemClock::now().toString(QStringLiteral("HH:mm:ss.zzz\t"));
    QCheckBox *filter = nullptr;
    QColor colour = Qt::magenta;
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
    ui->textEdit->setTextColor(colour);
    ui->textEdit->append(time + message);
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
    return false;
}
