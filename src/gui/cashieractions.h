#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

/// Which actions of the till a cashier takes without the administrator's login: one list,
/// kept here, of the menu entries, tool-bar actions, tool buttons and shortcuts that ask
/// nothing. Everything else administers and asks for an administrator's login each time.
///
/// An action is named by where it lives and what it reads: the class of the program's
/// object that holds it (plain Qt menus and bars in between are skipped), a "/", and the
/// action's text (a tool button without text: its object name; a shortcut: its key
/// sequence). So "ToolsMenu/CRC Kalkulator" is the tools menu's calculator whatever the
/// configuration calls the menu, and an action unknown here (a new entry, a renamed one)
/// asks. The entry points of the administration tools ask here before they open; a test
/// walks every action of every shipped scenario against the same list. GUI thread.
namespace CashierActions {

/// The names of the actions a cashier takes without the administrator's login, sorted.
const QStringList &list();

/// True when `action` is on the list.
bool isCashiers(const QString &action);

/// The name an action, a tool button or a shortcut has on the list (see above); empty
/// for null.
QString nameOf(const QObject *action);

/// The name of the entry `text` of the program's class `owner`, as `nameOf` gives it.
QString entry(const char *owner, const char *text);

/// The login an administrator must pass; true when one did. Given by the users module at
/// start; without one, nobody passes.
using AdministrationLogin = std::function<bool()>;
void setAdministrationLogin(AdministrationLogin login);

/// Asks for an administrator's login through the login given above; false without one or
/// when nobody passed.
bool requestAdministrationLogin();

/// True when `action` is on the list or, asked now, an administrator logged in. The entry
/// point says what it refused.
bool admit(const QString &action);

} // namespace CashierActions
