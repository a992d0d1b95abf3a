#include "gui/messagepopupform.h"

#include "core/coremessagehandler.h"
#include "core/systemclock.h"
#include "gui/modaldialog.h"
#include "ui_messagepopupform.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStringListModel>
#include <QTimer>

namespace {
// A line the system logs after every sale (a shop's first days) repeated within this time
// is counted, not listed again.
constexpr int kRepeatSeconds = 60;
constexpr int kHideMilliseconds = 15000;
} // namespace

MessagePopupForm::MessagePopupForm(QWidget *parent)
    : QWidget(parent)
    , m_hide(new QTimer(this))
    , ui(new Ui::MessagePopupForm)
    , m_list(this)
{
    ui->setupUi(this);
    // It opens over whatever the cashier is typing into (a scanner's code after a failed
    // sale): shown, it leaves the keyboard where it was, as the printer's wait bar does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    m_hide->setObjectName(QStringLiteral("hideTimer"));
    m_hide->setSingleShot(true);
    m_hide->setInterval(kHideMilliseconds);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    m_list.attach(this, ui->listView);
    connect(ui->clear, &QPushButton::clicked, this, &MessagePopupForm::clearMessages);
    // A dialog opened while the window is up would otherwise leave its "Zatvori" dead.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MessagePopupForm::followModalDialog);

    // A plain CoreMessageHandler does not count: only a handler that also keeps the file.
    const QList<QObject *> handlers = Object::findClass(QStringLiteral("MessageHandler"));
    if (auto *handler = qobject_cast<CoreMessageHandler *>(handlers.isEmpty() ? nullptr : handlers.last()))
        m_handlerConnection = connect(handler, &CoreMessageHandler::onCritical, this, &MessagePopupForm::newMessage);
}

MessagePopupForm::~MessagePopupForm()
{
    disconnect(m_handlerConnection);
    delete ui;
}

void MessagePopupForm::newMessage(QString text)
{
    const QString plain = MessageList::plainWords(text);
    const QDateTime now = SystemClock::now();
    Seen &seen = m_seen[plain];
    const bool again = seen.count > 0 && seen.last.secsTo(now) < kRepeatSeconds;
    seen.count = again ? seen.count + 1 : 1;
    seen.last = now;
    const bool repeated = m_list.messages.removeOne(seen.shown);
    seen.shown = seen.count > 1 ? QStringLiteral("%1 (%2×)").arg(plain).arg(seen.count) : plain;
    m_list.messages.prepend(seen.shown);
    m_list.model->setStringList(m_list.messages);
    const bool opening = !isVisible();
    show();
    // Only a new text brings a minimised or maximised window back to its normal size.
    if (!repeated)
        showNormal();
    // Placed once shown, when its layout has given it its least size and the window its frame;
    // a window the cashier moved stays where it was put.
    if (opening)
        place();
    followModalDialog();
    m_hide->start();
}

// A modal dialog (the cash dialog, a question) blocks every window but its own: tied to the
// open one, the window stays closable and readable over it; with none open, it goes back
// to its own parent.
void MessagePopupForm::followModalDialog()
{
    QWindow *own = windowHandle();
    if (!own || !isVisible())
        return;
    // Shown again below, the window may have taken the keyboard from the dialog: the cashier
    // goes on typing there.
    if (m_giveFocusBack && QGuiApplication::focusWindow() == own) {
        m_giveFocusBack->requestActivate();
        m_giveFocusBack.clear();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *over = modal && modal != this ? modal : (parentWidget() ? parentWidget()->window() : nullptr);
    QWindow *overWindow = over ? over->windowHandle() : nullptr;
    if (own->transientParent() == overWindow)
        return;
    own->setTransientParent(overWindow);
    m_giveFocusBack.clear();
    // Qt judges a window blocked when it is shown or a modal dialog opens, not when its
    // parent changes: shown again, it is judged by the new one.
    if (modal && modal != this) {
        m_giveFocusBack = QGuiApplication::focusWindow();
        own->setVisible(false);
        own->setVisible(true);
    }
}

// The top of the main window holds the document type and the tabs a cashier works with:
// the window goes to the corner below them, above the status bar, at a third of the
// screen's width.
void MessagePopupForm::place()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // The main window's status bar (the printer's field, the user) stays in sight.
    if (auto *window = qobject_cast<QMainWindow *>(ModalDialog::mainWindow())) {
        const QStatusBar *bar = window->findChild<QStatusBar *>();
        if (bar && bar->isVisible())
            area.setBottom(qMin(area.bottom(), bar->mapToGlobal(QPoint(0, 0)).y() - 1));
    }
    if (QLayout *layout = this->layout())
        layout->activate();
    resize(qMax(minimumSizeHint().width(), qMin(width(), area.width() / 3)),
           qMax(minimumSizeHint().height(), qMin(height(), area.height() / 3)));
    const QRect frame = frameGeometry();
    const QPoint corner = area.bottomRight() - QPoint(frame.width() - 1, frame.height() - 1);
    move(corner + (pos() - frame.topLeft()));
}

void MessagePopupForm::clearMessages()
{
    m_list.clear();
    m_seen.clear();
}
