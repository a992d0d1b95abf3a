#pragma once

#include <QMenu>

/// The configurable maintenance menu ("Alati" in the scenarios): the CRC calculator, the
/// desktop calculator, the object explorer, the report designer, the database drop and, once
/// `generatePortMonitorMenu()` has run, a communication monitor for any configured port.
/// Each tool window it opens is a new window of its own. Dropping the database asks first:
/// it ends the program and cannot be undone. GUI thread only.
class ToolsMenu : public QMenu
{
    Q_OBJECT
    /// The desktop calculator started by "Kalkulator"; a program name or path.
    Q_PROPERTY(QString calculator READ calculator WRITE setCalculator NOTIFY calculatorChanged)

public:
    Q_INVOKABLE explicit ToolsMenu(QWidget *parent = nullptr);

    QString calculator() const { return m_calculator; }

public slots:
    void showCrcCalculator();
    void showCalculator();
    void showObjectExplorer();
    /// Opens the report designer on an empty template, with a report engine owned by the
    /// menu. Both belong to the point-of-sale module, which registers them by class name;
    /// without them a warning is logged and nothing opens.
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
