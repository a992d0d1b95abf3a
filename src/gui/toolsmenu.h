#pragma once

#include <QMenu>

#include <functional>

/// The configurable maintenance menu ("Alati" in the scenarios): the CRC calculator, the
/// desktop calculator, the object explorer, the report designer, the database drop and, once
/// `generatePortMonitorMenu()` has run, a communication monitor for any configured port.
/// Each tool window it opens is a new window of its own. Whether an entry needs the
/// administration login (given by the users module through `setAdministrationLogin`;
/// without one, nobody passes) is decided by `CashierActions`: the object explorer, the
/// report designer, the port monitor and the database drop ask at every use; an explorer
/// or designer holds its login until it is closed, when it goes. The drop then asks once
/// more: it ends the program and cannot be undone. GUI thread only.
class ToolsMenu : public QMenu
{
    Q_OBJECT
    /// The desktop calculator started by "Kalkulator"; a program name or path.
    Q_PROPERTY(QString calculator READ calculator WRITE setCalculator NOTIFY calculatorChanged)

public:
    Q_INVOKABLE explicit ToolsMenu(QWidget *parent = nullptr);

    QString calculator() const { return m_calculator; }

    /// The login an administrator must pass (`CashierActions::setAdministrationLogin`).
    using AdministrationLogin = std::function<bool()>;
    static void setAdministrationLogin(AdministrationLogin login);
    /// Asks for an administrator's login through the login given above; false without one
    /// or when nobody passed. Every administration window asks here before it opens.
    static bool requestAdministrationLogin();

public slots:
    void showCrcCalculator();
    void showCalculator();
    /// Opens a new object explorer once an administrator logged in.
    void showObjectExplorer();
    /// Drops the configured database once an administrator logged in and confirmed.
    void dropDatabase();
    /// Opens the report designer once an administrator logged in, on an empty template,
    /// with a report engine owned by the menu. Both belong to the point-of-sale module,
    /// which registers them by class name; without them a warning is logged and nothing
    /// opens.
    void showDesigner();
    /// Opens a monitor for the port the triggering "Port Monitor" entry belongs to.
    void showPortMonitor();
    /// Appends a "Port Monitor" submenu with one entry per port registered so far.
    void generatePortMonitorMenu();
    void setCalculator(QString calculator);

signals:
    void calculatorChanged(QString calculator);

private:
    QString m_calculator = QStringLiteral("gnome-calculator");
};
