#pragma once

#include "gui/responsivewidget.h"
#include "gui/toolbarinterface.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

class Korisnik;
class MainApp;
class QLabel;
class QLayout;
class QMenu;
class QToolButton;
class UserMessagesForm;
namespace Ui {
class MainWindow;
}

/// The application's main window and the assembler of the configured screen. Created by
/// configuration (as a rule at "/gui"); its `init` walks the registry in path order and
/// puts every widget and layout into the container registered at its parent path, adopts
/// every tool bar and tool-bar offerer, and lists every menu under the product button at
/// the right end. It also carries the till's user and shift actions (the logged-in user is
/// `MainApp::korisnik`), a tray icon, a dark theme and a status bar with the shift user
/// and the window size. Lives until the program ends; GUI thread.
class MainWindow : public QMainWindow, public ResponsiveWidget, public ToolBarInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    Q_INVOKABLE explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QString icon() const { return iconPath; }
    QToolBar *newToolBar() override;

    /// Ends the application's event loop with the code; the quit actions call it. Tests
    /// replace it to see the program end without ending their own loop.
    using ExitFunction = void (*)(int code);
    static void setExitFunction(ExitFunction exit);

signals:
    void iconChanged(QString icon);

public slots:
    void init();
    void trayAction(QSystemTrayIcon::ActivationReason reason);
    void setOnTop();
    void createTrayIcon();
    void fitScreen();
    void setIcon(QString icon);

private slots:
    void on_actionPromjena_lozinke_triggered();
    void on_actionTest_triggered();
    void on_actionSmjena_triggered();
    void on_actionKartice_triggered();
    void on_actionAccessControlForm_triggered();
    void Prikazi();
    void on_actionPodesavanja_triggered();
    void on_actionOdjava_korisnika_triggered();
    void on_actionPrijava_korisnika_triggered();
    void on_actionPotvrdi_izlaz_triggered();
    void on_actionKraj_smjene_triggered();
    void on_actionLock_triggered();
    void on_actionExit_triggered();
    void resizeEvent(QResizeEvent *e) override;
    void on_actionKorisnici_u_smjeni_triggered();
    void wakeLock();
    /// Asks first when the sale on the screen has lines; without a tray to stay in, a close
    /// ends the program, which would otherwise live on with no window to reach it by.
    void closeEvent(QCloseEvent *event) override;
    /// Says in the status bar when synchronisation is off for want of a server address.
    void showSyncState();
    /// Names, for each "COM" port, the pseudo terminal a printer simulator attaches to.
    void showPseudoTerminals();

public slots:
    void responsive() override;
    void updateUserInfo();
    void dark();

private:
    void adoptToolBar(const QString &prefix, QToolBar *toolBar);
    void addMenuEntry(QToolButton *button, QMenu *menu, const QString &text, const QIcon &icon);
    void wireUserMenu(QMenu *menu);
    void placeWidget(const QString &path, QWidget *widget);
    void placeLayout(const QString &path, QLayout *layout);
    void addProductToolBar(QToolButton *button);
    /// Runs the login dialog (no rights required); true with `user` filled when somebody
    /// logged in.
    bool logIn(Korisnik *user);
    void quit();
    /// True when the cashier lets the window close over the sale on the screen (none with
    /// lines: true without asking).
    bool closeOverSale();
    /// True when a tray icon is shown in a tray the desktop has.
    bool inTray() const;

    Ui::MainWindow *ui;
    /// Where `init` adds tool bars (QMainWindow::toolBarArea stays reachable).
    Qt::ToolBarArea m_toolBarArea;
    /// Owned, a window of its own; a guarded pointer, as closing the program may take
    /// top-level windows down first.
    QPointer<UserMessagesForm> userMessages;
    QSystemTrayIcon *trayIcon = nullptr;
    MainApp *app = nullptr;
    QString iconPath;
    QLabel *userLabel = nullptr;
    QLabel *spareLabel = nullptr;
    QLabel *ptyLabel = nullptr;
    QLabel *sizeLabel = nullptr;
};
