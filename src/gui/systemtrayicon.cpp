#include "systemtrayicon.h"

#include "core/object.h"
#include "gui/messagelist.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QWidget>

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
    , m_contextMenu(new QMenu)
{
    // Closing the main window leaves the program running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCritical() << "SystemTrayIcon nije dostupan na ovom OS-u";
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(tr("Prikazi"), this, &SystemTrayIcon::showWidgets);
    m_contextMenu->addAction(tr("Sakrij"), this, &SystemTrayIcon::hideWidgets);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(tr("Izadji"), qApp, &QCoreApplication::quit);
    setContextMenu(m_contextMenu);
}

SystemTrayIcon::~SystemTrayIcon()
{
    hide();
    delete m_contextMenu;
}

void SystemTrayIcon::setDefaultIcon(QString arg)
{
    if (m_defaultIcon != arg) {
        m_defaultIcon = arg;
        emit defaultIconChanged(arg);
    }
    const QIcon icon(arg);
    if (m_attached)
        m_attached->setWindowIcon(icon);
    setIcon(icon);
}

void SystemTrayIcon::setActiveIcon(QString activeIcon)
{
    if (m_activeIcon == activeIcon)
        return;
    m_activeIcon = activeIcon;
    emit activeIconChanged(activeIcon);
}

void SystemTrayIcon::setErrorIcon(QString errorIcon)
{
    if (m_errorIcon == errorIcon)
        return;
    m_errorIcon = errorIcon;
    emit errorIconChanged(errorIcon);
}

void SystemTrayIcon::setWidget(QString arg)
{
    if (m_widget == arg)
        return;
    auto *found = qobject_cast<QWidget *>(Object::findObject(arg));
    if (!found) {
        qCritical() << objectName() << "Nije pronadjen widget za tray icon";
        return;
    }
    // Closing the attached window only hides it; the tray brings it back.
    found->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_defaultIcon.isEmpty())
        found->setWindowIcon(QIcon(m_defaultIcon));
    m_attached = found;
    m_widget = arg;
    emit widgetChanged(arg);
}

void SystemTrayIcon::hideWidgets()
{
    if (m_attached) {
        m_attached->hide();
    } else {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isHidden())
                continue;
            m_hidden.append(w);
            w->hide();
        }
    }
    // Some trays drop the icon when the last window goes; showing it again keeps it there.
    hide();
    show();
}

void SystemTrayIcon::showWidgets()
{
    if (m_attached) {
        m_attached->show();
        return;
    }
    for (const QPointer<QWidget> &w : qAsConst(m_hidden)) {
        if (w)
            w->show();
    }
    m_hidden.clear();
}

void SystemTrayIcon::addMenu(QString arg)
{
    auto *menu = qobject_cast<QMenu *>(Object::findObject(arg));
    if (!menu) {
        qCritical() << objectName() << "Nije pronadjen meni za tray icon (addMenu)" << arg;
        return;
    }
    QMenu *context = contextMenu();
    if (!context) {
        setContextMenu(menu);
        return;
    }
    const QList<QAction *> entries = context->actions();
    context->insertMenu(entries.isEmpty() ? nullptr : entries.first(), menu);
}

void SystemTrayIcon::addAction(QString arg)
{
    auto *action = qobject_cast<QAction *>(Object::findObject(arg));
    if (!action) {
        qCritical() << objectName() << "Nije pronadjen meni za tray icon (addAction)" << arg;
        return;
    }
    QMenu *context = contextMenu();
    if (!context) {
        qCritical() << objectName() << "Nije postavljen contextmenu za tray icon";
        return;
    }
    const QList<QAction *> entries = context->actions();
    context->insertAction(entries.isEmpty() ? nullptr : entries.first(), action);
}

// Log messages reach the balloons as the debug stream wrote them; a person reads them
// without its quotes.
void SystemTrayIcon::showDebugMessage(QString text)
{
    showBalloon(tr("Poruka"), MessageList::plainWords(text), Information, kMessageMs);
}

void SystemTrayIcon::showInfoMessage(QString text)
{
    showBalloon(tr("Poruka"), MessageList::plainWords(text), Information, kMessageMs);
}

void SystemTrayIcon::showWarningMessage(QString text)
{
    showBalloon(tr("Upozorenje"), MessageList::plainWords(text), Warning, kMessageMs);
}

void SystemTrayIcon::showCriticalMessage(QString text)
{
    showBalloon(tr("Greska"), MessageList::plainWords(text), Critical, kMessageMs);
}

void SystemTrayIcon::showBalloon(const QString &title, const QString &text, MessageIcon icon, int ms)
{
    showMessage(title, text, icon, ms);
}

void SystemTrayIcon::showDefaultIcon()
{
    setIcon(QIcon(m_defaultIcon));
}

void SystemTrayIcon::showActiveIcon()
{
    setIcon(QIcon(m_activeIcon));
}

void SystemTrayIcon::showErrorIcon()
{
    setIcon(QIcon(m_errorIcon));
}
