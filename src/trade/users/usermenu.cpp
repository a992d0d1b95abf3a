/*
 * The constructor fills a drop-down menu with named actions, and Qt's connection by name wires two
 * of them to the slots below. One slot runs a login dialog and deletes it afterwards; the other
 * opens a shift form and returns at once.
 */
#include "trade/users/usermenu.h"

#include "db/baza.h"
#include "trade/users/prijava.h"
#include "trade/users/shiftform.h"

#include <QCoreApplication>

UserMenu::UserMenu(QWidget *parent)
    : QMenu(parent)
{
    setTitle(QCoreApplication::translate("MainWindow", "Korisnici"));
    setIcon(QIcon(QStringLiteral(":/RES/People.png")));
    setWindowIcon(QIcon(QStringLiteral(":/RES/home.png")));
    addEntry("actionPrijava_korisnika", QT_TRANSLATE_NOOP("MainWindow", "Prijava"), QStringLiteral(":/RES/Key.png"), false);
    addEntry("actionOdjava_korisnika", QT_TRANSLATE_NOOP("MainWindow", "Odjava"), QStringLiteral(":/RES/Lock.png"), false);
    addEntry("actionLock", QT_TRANSLATE_NOOP("MainWindow", "Zaključaj"), QStringLiteral(":/RES/Lock.png"), false);
    addEntry("actionSmjena", QT_TRANSLATE_NOOP("MainWindow", "Smjena"), QStringLiteral(":/RES/People.png"), true);
    addEntry("actionKorisnici_u_smjeni", QT_TRANSLATE_NOOP("MainWindow", "Korisnici u smjeni"),
             QStringLiteral(":/RES/Group.png"), true);
    addEntry("actionKraj_smjene", QT_TRANSLATE_NOOP("MainWindow", "Kraj smjene"), QStringLiteral(":/RES/ExitShift.png"), true);
    addEntry("actionExit", QT_TRANSLATE_NOOP("MainWindow", "Izlaz"), QStringLiteral(":/RES/Exit.png"), true);
    addSeparator();
    addEntry("actionPromjena_lozinke", QT_TRANSLATE_NOOP("MainWindow", "Promjena lozinke"),
             QStringLiteral(":/RES/Writing pencil.png"), true);
    addEntry("actionPodesavanja", QT_TRANSLATE_NOOP("MainWindow", "Podesavanja"), QStringLiteral(":/RES/Settings.png"), true);
    addSeparator();
    // Matches slots to children by object name, so `on_actionSmjena_triggered` is tied to the
    // child `actionSmjena`. It must follow the addEntry() calls, since an action added later would
    // stay unconnected.
    QMetaObject::connectSlotsByName(this);
}

QAction *UserMenu::addEntry(const char *objectName, const char *text, const QString &icon, bool shown)
{
    // Callers only mark `text` for translation; it is translated here and must use the same
    // "MainWindow" context to be found. The menu as parent owns the action and makes it visible to
    // the connection by name.
    auto *action = new QAction(QIcon(icon), QCoreApplication::translate("MainWindow", text), this);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setVisible(shown);
    addAction(action);
    return action;
}

void UserMenu::on_actionSmjena_triggered()
{
    auto *login = new Prijava;
    Baza::runDialog(login);
    delete login;
}

void UserMenu::on_actionKorisnici_u_smjeni_triggered()
{
    // Not deleted here and without a parent: the form sets WA_DeleteOnClose on itself.
    auto *form = new ShiftForm(nullptr);
    form->show();
}
