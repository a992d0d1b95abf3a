#include "app/mainwindow.h"

#include "access/control/accesscenter.h"
#include "access/control/accesssync.h"
#include "app/mainapp.h"
#include "core/object.h"
#include "db/baza.h"
#include "gui/hboxlayout.h"
#include "gui/menuinterface.h"
#include "gui/modaldialog.h"
#include "gui/stackedwidget.h"
#include "gui/usermessagesform.h"
#include "gui/vboxlayout.h"
#include "io/serialport.h"
#include "net/sync.h"
#include "pos/engine/poscore.h"
#include "pos/sync/possync.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/users/korisnici.h"
#include "trade/users/korisnik.h"
#include "trade/users/prijava.h"
#include "trade/users/promjenalozinke.h"
#include "trade/users/shift.h"
#include "trade/users/shiftform.h"
#include "trade/users/user.h"
#include "trade/users/usermenu.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {
void exitApplication(int code)
{
    QCoreApplication::exit(code);
}

MainWindow::ExitFunction s_exit = &exitApplication;

const QString kProduct = QStringLiteral("Corvalen");

// Entries of the user menu that only carry the names of the window's own actions; the
// window gives them its handlers. "Smjena" and "Korisnici u smjeni" keep the menu's own.
const char *const kUserMenuEntries[] = {"actionPrijava_korisnika", "actionOdjava_korisnika", "actionLock",
                                        "actionKraj_smjene",       "actionExit",             "actionPromjena_lozinke",
                                        "actionPodesavanja"};

// The container takes the widget's window icon now and whenever it changes, so a stack or
// splitter shows the icon of its first page or pane (which may follow its own first child).
void followIcon(QWidget *container, QWidget *widget)
{
    container->setWindowIcon(widget->windowIcon());
    QObject::connect(widget, &QWidget::windowIconChanged, container, &QWidget::setWindowIcon);
}

template<class BoxLayout>
bool followLayoutIcon(QLayout *layout, QWidget *page)
{
    auto *box = qobject_cast<BoxLayout *>(layout);
    if (!box)
        return false;
    QObject::connect(box, &BoxLayout::windowIconChanged, page, &QWidget::setWindowIcon);
    page->setWindowIcon(QIcon(box->icon()));
    return true;
}

// Each access centre synchronises with its central server through a synchroniser of its own.
QList<AccessSync *> accessSynchronisers()
{
    QList<AccessSync *> found;
    for (QObject *object : Object::findClass(QStringLiteral("AccessCenter"))) {
        if (AccessSync *sync = static_cast<AccessCenter *>(object)->accessSync())
            found << sync;
    }
    return found;
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
    , m_toolBarArea(Qt::TopToolBarArea)
    , userMessages(new UserMessagesForm(nullptr))
{
    ui->setupUi(this);

    userLabel = new QLabel(this);
    userLabel->setObjectName(QStringLiteral("userLabel"));
    userLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusBar()->addWidget(userLabel, 1);
    updateUserInfo();
    spareLabel = new QLabel(this);
    spareLabel->setObjectName(QStringLiteral("spareLabel"));
    spareLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusBar()->addWidget(spareLabel, 10);
    ptyLabel = new QLabel(this);
    ptyLabel->setObjectName(QStringLiteral("ptyLabel"));
    ptyLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusBar()->addWidget(ptyLabel, 1);
    sizeLabel = new QLabel(this);
    sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(sizeLabel, 1);

    app = MainApp::instance();
}

MainWindow::~MainWindow()
{
    delete userMessages;
    delete ui;
}

void MainWindow::setExitFunction(ExitFunction exit)
{
    s_exit = exit ? exit : &exitApplication;
}

QToolBar *MainWindow::newToolBar()
{
    auto *toolBar = new QToolBar(nullptr);
    toolBar->setWindowTitle(objectName());
    toolBar->setToolTip(objectName());
    toolBar->setObjectName(QStringLiteral("mainToolBar"));

    auto *exit = new QAction(QIcon(QStringLiteral(":/RES/off.png")), tr("Potvrdi izlaz"), toolBar);
    exit->setObjectName(QStringLiteral("actionPotvrdi_izlaz"));
    exit->setVisible(true);
    connect(exit, &QAction::triggered, this, &MainWindow::on_actionPotvrdi_izlaz_triggered);
    toolBar->addAction(exit);
    toolBar->addSeparator();
    auto *shift = new QAction(QIcon(QStringLiteral(":/RES/People.png")), tr("Smjena"), toolBar);
    shift->setObjectName(QStringLiteral("actionSmjena"));
    connect(shift, &QAction::triggered, this, &MainWindow::on_actionSmjena_triggered);
    toolBar->addAction(shift);
    return toolBar;
}

// --- assembly -------------------------------------------------------------------------------

void MainWindow::init()
{
    setWindowTitle(objectName());
    // The registry keeps its paths sorted by UTF-16 code units, the order siblings take.
    const QStringList paths = Object::objectMap.keys();

    adoptToolBar(QStringLiteral("/tbi-"), getToolBar());

    auto *productButton = new QToolButton(this);
    auto *userMenu = new UserMenu(nullptr);
    userMenu->setObjectName(QStringLiteral("Korisnici / Smjene"));
    wireUserMenu(userMenu);
    addMenuEntry(productButton, userMenu, tr("Korisnici"), QIcon(QStringLiteral(":/RES/People.png")));

    for (const QString &path : paths) {
        QObject *object = Object::objectMap.value(path);
        if (!object)
            continue;
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            menu->setTitle(menu->objectName());
            addMenuEntry(productButton, menu, menu->objectName(), menu->icon());
        } else if (auto *menuOfferer = qobject_cast<MenuInterface *>(object)) {
            // An object that is no menu itself (the sales point) offers one to the same button.
            if (QMenu *offered = menuOfferer->getMenu())
                addMenuEntry(productButton, offered, offered->title(), offered->icon());
        }
        if (auto *toolBar = qobject_cast<QToolBar *>(object))
            adoptToolBar(QStringLiteral("/qtb-"), toolBar);
        if (object != this) {
            if (auto *offerer = qobject_cast<ToolBarInterface *>(object)) {
                if (QToolBar *toolBar = offerer->getToolBar()) {
                    // Offered tool bars are registered by name: an unnamed one takes its
                    // offerer's, or the second unnamed bar would replace the first.
                    if (toolBar->objectName().isEmpty())
                        toolBar->setObjectName(object->objectName().isEmpty() ? path : object->objectName());
                    adoptToolBar(QStringLiteral("/tbi-"), toolBar);
                }
            }
        }
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            // Widgets directly under the root (the window itself, menus, forms placed by
            // "add" rows) stay where they are.
            if (path.lastIndexOf(QLatin1Char('/')) > 0)
                placeWidget(path, widget);
        } else if (auto *layout = qobject_cast<QLayout *>(object)) {
            placeLayout(path, layout);
        }
    }
    addProductToolBar(productButton);

    // The synchronisation objects get their addresses after the window is assembled (the
    // paths are configured in order); the status bar follows them.
    for (QObject *object : Object::findClass(QStringLiteral("PosSync")))
        connect(static_cast<PosSync *>(object), &PosSync::urlChanged, this, &MainWindow::showSyncState,
                Qt::UniqueConnection);
    for (AccessSync *sync : accessSynchronisers())
        connect(sync, &AccessSync::urlChanged, this, &MainWindow::showSyncState, Qt::UniqueConnection);
    connect(Sync::instance(), &Sync::allowPlainHttpChanged, this, &MainWindow::showSyncState, Qt::UniqueConnection);
    showSyncState();
    for (QObject *object : Object::findClass(QStringLiteral("SerialPort")))
        connect(static_cast<SerialPort *>(object), &SerialPort::pseudoTerminalOpened, this,
                &MainWindow::showPseudoTerminals, Qt::UniqueConnection);
    showPseudoTerminals();
    // The sales screen, made after the window, may have logged somebody in and started a
    // shift for them: the status bar named the last shift's user until now.
    updateUserInfo();
}

// A port named "COM1" is a new pseudo terminal at every open: the status bar says which,
// as "var/COM1.pty" does, for the printer simulator (scripts/printer-simulator.sh).
void MainWindow::showPseudoTerminals()
{
    QStringList terminals;
    for (QObject *object : Object::findClass(QStringLiteral("SerialPort"))) {
        const auto *port = static_cast<SerialPort *>(object);
        if (!port->pseudoTerminalSlave().isEmpty())
            terminals << QStringLiteral("%1: %2").arg(port->pseudoTerminalName(), port->pseudoTerminalSlave());
    }
    ptyLabel->setText(terminals.join(QStringLiteral(", ")));
}

// The back-office client says whether a till's synchronisation is off, and why; the first
// reason found is shown.
void MainWindow::showSyncState()
{
    QString reason;
    for (QObject *object : Object::findClass(QStringLiteral("PosSync"))) {
        if (reason.isEmpty())
            reason = Sync::instance()->offReason(static_cast<PosSync *>(object)->url());
    }
    for (const AccessSync *sync : accessSynchronisers()) {
        if (reason.isEmpty() && !sync->isOn())
            reason = Sync::addressNotSetText();
    }
    spareLabel->setText(reason);
}

void MainWindow::adoptToolBar(const QString &prefix, QToolBar *toolBar)
{
    if (!toolBar)
        return;
    Object::registerObject(prefix + toolBar->objectName(), toolBar);
    addToolBar(m_toolBarArea, toolBar);
}

void MainWindow::addMenuEntry(QToolButton *button, QMenu *menu, const QString &text, const QIcon &icon)
{
    auto *entry = new QAction(icon, text, menu);
    entry->setMenu(menu);
    button->addAction(entry);
}

void MainWindow::wireUserMenu(QMenu *menu)
{
    for (const char *name : kUserMenuEntries) {
        auto *entry = menu->findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        const QByteArray slot = QByteArray("1on_") + name + "_triggered()";
        if (entry)
            connect(entry, SIGNAL(triggered()), this, slot.constData());
    }
}

void MainWindow::placeWidget(const QString &path, QWidget *widget)
{
    QObject *container = Object::findObject(path.left(path.lastIndexOf(QLatin1Char('/'))));
    if (!container) {
        qCritical() << objectName() << ": QWidget objekat " << path << "Nema roditelja";
        return;
    }
    if (auto *window = qobject_cast<QMainWindow *>(container)) {
        window->setCentralWidget(widget);
    } else if (auto *layout = qobject_cast<QLayout *>(container)) {
        layout->addWidget(widget);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(container)) {
        tabs->addTab(widget, widget->objectName());
    } else if (auto *pages = qobject_cast<StackedWidget *>(container)) {
        pages->addWidget(widget);
        if (pages->count() == 1)
            followIcon(pages, widget);
    } else if (auto *plainPages = qobject_cast<QStackedWidget *>(container)) {
        plainPages->addWidget(widget);
    } else if (auto *splitter = qobject_cast<QSplitter *>(container)) {
        splitter->addWidget(widget);
        if (splitter->count() == 1)
            followIcon(splitter, widget);
    }
}

void MainWindow::placeLayout(const QString &path, QLayout *layout)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A path without any "/" would name the layout itself as its own container.
    if (slash <= 0) {
        qCritical() << objectName() << ": QLayout " << path << "Nema roditelja";
        return;
    }
    QObject *container = Object::findObject(path.left(slash));
    if (!container)
        return;
    auto page = [layout](QWidget *parent) {
        auto *widget = new QWidget(parent);
        widget->setLayout(layout);
        return widget;
    };
    if (auto *tabs = qobject_cast<QTabWidget *>(container)) {
        tabs->addTab(page(tabs), layout->objectName());
    } else if (auto *pages = qobject_cast<StackedWidget *>(container)) {
        QWidget *widget = page(nullptr);
        if (!followLayoutIcon<VBoxLayout>(layout, widget))
            followLayoutIcon<HBoxLayout>(layout, widget);
        pages->addWidget(widget);
    } else if (auto *plainPages = qobject_cast<QStackedWidget *>(container)) {
        plainPages->addWidget(page(nullptr));
    } else if (auto *splitter = qobject_cast<QSplitter *>(container)) {
        splitter->addWidget(page(nullptr));
    } else if (auto *window = qobject_cast<QMainWindow *>(container)) {
        window->setCentralWidget(page(nullptr));
    } else if (auto *widget = qobject_cast<QWidget *>(container)) {
        widget->setLayout(layout);
    } else if (auto *box = qobject_cast<QBoxLayout *>(container)) {
        box->addLayout(layout, 0);
    }
}

// The product button at the right end of the last tool bar: its pop-up lists the user menu
// and every configured menu.
void MainWindow::addProductToolBar(QToolButton *button)
{
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(kProduct);
    toolBar->setWindowTitle(kProduct);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *spacer = new QWidget(toolBar);
    spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    toolBar->addWidget(spacer);

    button->setContextMenuPolicy(Qt::ActionsContextMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(QIcon(QStringLiteral(":/RES/Corvalen.png")));
    button->setText(kProduct);
    button->setObjectName(kProduct);
    // A widget in a tool bar does not take the bar's button style by itself.
    button->setToolButtonStyle(toolBar->toolButtonStyle());
    connect(toolBar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    toolBar->addWidget(button);
    addToolBar(toolBar);
}

void MainWindow::responsive()
{
    m_toolBarArea = Qt::TopToolBarArea;
    ResponsiveWidget::isResponsive = true;
    for (QToolBar *toolBar : findChildren<QToolBar *>()) {
        removeToolBar(toolBar);
        addToolBar(m_toolBarArea, toolBar);
        toolBar->show();
    }
}

// --- window ---------------------------------------------------------------------------------

void MainWindow::dark()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    QApplication::setPalette(palette);
    QPixmapCache::clear();
}

void MainWindow::fitScreen()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void MainWindow::setIcon(QString icon)
{
    if (icon == iconPath)
        return;
    setWindowIcon(QIcon(icon));
    iconPath = icon;
    emit iconChanged(icon);
}

void MainWindow::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(QIcon(iconPath), this);
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayAction);
}

void MainWindow::trayAction(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        setVisible(!isVisible());
}

void MainWindow::setOnTop()
{
    showNormal();
    activateWindow();
    raise();
    setFocus();
}

void MainWindow::updateUserInfo()
{
    User *user = Shift::instance()->user();
    userLabel->setText(user ? user->username() : QStringLiteral("korisnik?"));
}

// The window manager's close used to hide the window and leave the process running with
// no tray to bring it back: the next start then found "Aplikacija je vec pokrenuta" and
// ended. The sale on the screen stays open in the database either way; the next start
// takes it up.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closeOverSale()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!inTray()) {
        if (trayIcon)
            trayIcon->hide();
        quit();
    }
}

bool MainWindow::closeOverSale()
{
    const PosCore *engine = PosCore::instance();
    const Document *sale = engine ? engine->document() : nullptr;
    if (!sale || !sale->documentItemModel || sale->documentItemModel->rowCount() == 0)
        return true;
    QMessageBox box;
    box.setWindowTitle(windowTitle());
    box.setIcon(QMessageBox::Question);
    box.setText(QString::fromUtf8("Račun na ekranu ima stavke. Zatvoriti program?"));
    box.setInformativeText(QString::fromUtf8("Račun ostaje otvoren i nastavlja se pri sljedećem pokretanju."));
    QPushButton *cancel = box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    QPushButton *close = box.addButton(QStringLiteral("Zatvori"), QMessageBox::AcceptRole);
    box.setEscapeButton(cancel);
    box.setDefaultButton(cancel);
    ModalDialog::exec(&box, this);
    return box.clickedButton() == close;
}

bool MainWindow::inTray() const
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (trayIcon && trayIcon->isVisible())
        return true;
    for (QObject *object : Object::findClass(QStringLiteral("QSystemTrayIcon"))) {
        if (static_cast<QSystemTrayIcon *>(object)->isVisible())
            return true;
    }
    return false;
}

void MainWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    if (sizeLabel)
        sizeLabel->setText(QString::number(width()) + QLatin1Char('x') + QString::number(height()));
}

// --- users and shifts -----------------------------------------------------------------------

bool MainWindow::logIn(Korisnik *user)
{
    Prijava login;
    Baza::runDialog(&login);
    // A user whose password matched but whose rights were refused is not logged in.
    if (!login.prijavljen || login.korisnik.id == 0)
        return false;
    *user = login.korisnik;
    return true;
}

void MainWindow::on_actionPrijava_korisnika_triggered()
{
    Korisnik user;
    if (!logIn(&user))
        return;
    app->korisnik = user;
    // The login leaves the display name empty; the title then shows the login name.
    setWindowTitle(user.name.isEmpty() ? user.username : user.name);
}

void MainWindow::on_actionOdjava_korisnika_triggered()
{
    app->korisnik.Odjavi();
    setWindowTitle(QStringLiteral(" - "));
}

void MainWindow::on_actionSmjena_triggered()
{
    Korisnik user;
    if (!logIn(&user))
        return;
    qDebug() << app;
    app->korisnik = user;
    app->korisnik.Smjena();
    emit app->userChanged();
    updateUserInfo();
}

void MainWindow::on_actionKraj_smjene_triggered()
{
    if (trayIcon)
        trayIcon->hide();
    app->korisnik.endShift();
    quit();
}

void MainWindow::on_actionKorisnici_u_smjeni_triggered()
{
    auto *form = new ShiftForm(nullptr);
    form->show();
}

void MainWindow::on_actionPromjena_lozinke_triggered()
{
    if (app->korisnik.id == 0) {
        qCritical() << " Korisnik nije prijavljen";
        return;
    }
    auto *form = new PromjenaLozinke(nullptr);
    form->setKorisnik(&app->korisnik);
    form->show();
}

void MainWindow::on_actionPodesavanja_triggered()
{
    // The administration asks for an administrator's login before it shows anything;
    // refused, nothing opens (it has logged why).
    auto *administration = new Korisnici;
    if (!administration->isAuthorized()) {
        delete administration;
        return;
    }
    administration->setAttribute(Qt::WA_DeleteOnClose);
    administration->show();
}

// The checkpoint view belongs to access control; it opens once that module registers it.
void MainWindow::on_actionAccessControlForm_triggered()
{
    const QMetaObject *form = Object::metaObjectMap.value(QStringLiteral("AccessPointForm"));
    QObject *made = form ? form->newInstance() : nullptr;
    auto *window = qobject_cast<QWidget *>(made);
    if (!window) {
        delete made;
        qWarning() << objectName() << "Forma kontrolnog mjesta (AccessPointForm) nije dostupna";
        return;
    }
    window->show();
}

void MainWindow::on_actionTest_triggered()
{
    qDebug() << objectName() << "Invoke testTicket"
             << Object::invoke(QStringLiteral("/fp"), QStringLiteral("testTicket()"));
}

void MainWindow::on_actionPotvrdi_izlaz_triggered()
{
    qDebug() << objectName() << "Pokrenuto gašenje aplikacije" << (sender() ? sender()->objectName() : QString());
    if (trayIcon)
        trayIcon->hide();
    quit();
}

void MainWindow::on_actionExit_triggered()
{
    if (trayIcon)
        trayIcon->hide();
    quit();
}

void MainWindow::quit()
{
    s_exit(0);
}

void MainWindow::on_actionKartice_triggered()
{
}

void MainWindow::on_actionLock_triggered()
{
}

void MainWindow::Prikazi()
{
}

void MainWindow::wakeLock()
{
}
