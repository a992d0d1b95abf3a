#include "toolsmenu.h"

#include "db/baza.h"
#include "gui/cashieractions.h"
#include "gui/crckalkulator.h"
#include "gui/objectexplorer.h"
#include "io/port.h"
#include "io/portinterface.h"
#include "io/views/iodevicemonitorform.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QProcess>

ToolsMenu::ToolsMenu(QWidget *parent)
    : QMenu(parent)
{
    setIcon(QIcon(QStringLiteral(":/RES/Settings.png")));
    addAction(tr("CRC Kalkulator"), this, &ToolsMenu::showCrcCalculator);
    addAction(tr("Kalkulator"), this, &ToolsMenu::showCalculator);
    addAction(tr("Object Explorer"), this, &ToolsMenu::showObjectExplorer);
    addAction(tr("Report designer"), this, &ToolsMenu::showDesigner);
    QMenu *database = addMenu(tr("Baza"));
    // Menus of some desktops read "_" as a mnemonic marker; doubled, it shows as itself.
    QString name = Baza::dbName;
    name.replace(QLatin1Char('_'), QStringLiteral("__"));
    database->addAction(tr("Drop ") + name, this, &ToolsMenu::dropDatabase);
}

void ToolsMenu::setAdministrationLogin(AdministrationLogin login)
{
    CashierActions::setAdministrationLogin(std::move(login));
}

bool ToolsMenu::requestAdministrationLogin()
{
    return CashierActions::requestAdministrationLogin();
}

// The database layer asks before it deletes a file, and a server database needs the
// server administrator's login as well; whoever asks must first be an administrator here.
void ToolsMenu::dropDatabase()
{
    if (!CashierActions::admit(CashierActions::nameOf(sender()))) {
        qCritical() << objectName() << "Brisanje baze odbijeno: potrebna je prijava administratora";
        return;
    }
    Baza::instance()->dbDrop();
}

void ToolsMenu::showCrcCalculator()
{
    if (!CashierActions::admit(CashierActions::entry("ToolsMenu", "CRC Kalkulator")))
        return;
    auto *window = new CrcKalkulator;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

// Started detached and without a shell; a program that cannot be started is reported at
// once instead of being waited for.
void ToolsMenu::showCalculator()
{
    if (!CashierActions::admit(CashierActions::entry("ToolsMenu", "Kalkulator")))
        return;
    if (!QProcess::startDetached(m_calculator, QStringList()))
        qCritical() << objectName() << "Kalkulator se ne moze pokrenuti" << m_calculator;
}

// The explorer sets any property and calls any slot of any object (the database's, the
// users' included), so it is an administrator's tool. Closed, it goes with its login.
void ToolsMenu::showObjectExplorer()
{
    if (!CashierActions::admit(CashierActions::entry("ToolsMenu", "Object Explorer"))) {
        qCritical() << objectName() << "Object Explorer odbijen: potrebna je prijava administratora";
        return;
    }
    auto *explorer = new ObjectExplorer;
    explorer->setAttribute(Qt::WA_DeleteOnClose);
    explorer->show();
}

// The engine and the designer live in the point-of-sale module, above this one: they are
// made by class name through the object registry. The engine belongs to the menu and goes
// with its designer window, so opening the designer again and again piles nothing up. Its
// preview runs whatever query a template holds, over every table, and it writes the
// templates every invoice prints from: an administrator's tool.
void ToolsMenu::showDesigner()
{
    if (!CashierActions::admit(CashierActions::entry("ToolsMenu", "Report designer"))) {
        qCritical() << objectName() << "Dizajner izvjestaja odbijen: potrebna je prijava administratora";
        return;
    }
    const QMetaObject *engineClass = Object::metaObjectMap.value(QStringLiteral("ReportEngine"));
    const QMetaObject *designerClass = Object::metaObjectMap.value(QStringLiteral("ReportDesigner"));
    QObject *engine = engineClass ? engineClass->newInstance(Q_ARG(QObject *, this)) : nullptr;
    QObject *made = designerClass ? designerClass->newInstance() : nullptr;
    auto *designer = qobject_cast<QWidget *>(made);
    if (!engine || !designer) {
        delete made;
        delete engine;
        qWarning() << objectName() << "Dizajner izvjestaja nije dostupan";
        return;
    }
    QMetaObject::invokeMethod(designer, "setEngine", Q_ARG(QObject *, engine));
    connect(designer, &QObject::destroyed, engine, &QObject::deleteLater);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->show();
}

// The entry belongs to its port (a child of it, in the port's thread), so it goes when the
// port goes; the entry's parent is how the monitor finds its port.
void ToolsMenu::generatePortMonitorMenu()
{
    QMenu *ports = new QMenu(tr("Port Monitor"), this);
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it) {
        QObject *port = it.value();
        const bool isInterface = port->qt_metacast(PortInterface_iid) != nullptr;
        const bool isPort = Object::passesClassTest(port, QStringLiteral("Port"));
        if (!isInterface && !isPort)
            continue;
        QString label = port->objectName();
        if (isPort && label.isEmpty()) {
            const QString owner = port->parent() ? port->parent()->objectName() : QString();
            label = owner + QStringLiteral("::") + QString::fromLatin1(port->metaObject()->className());
        }
        auto *entry = new QAction(label);
        entry->moveToThread(port->thread());
        entry->setParent(port);
        ports->addAction(entry);
        connect(entry, &QAction::triggered, this, &ToolsMenu::showPortMonitor);
    }
    addMenu(ports);
}

void ToolsMenu::showPortMonitor()
{
    auto *entry = qobject_cast<QAction *>(sender());
    QObject *port = entry ? entry->parent() : nullptr;
    if (!port) {
        qCritical() << objectName() << "Ne moze se ukluciti port monitor, nepoznat parent za akciju "
                    << (entry ? entry->objectName() : QString());
        return;
    }
    // The monitor writes what is typed to the port: a cashier would talk to the fiscal
    // printer or a barrier behind the program's back.
    if (!CashierActions::admit(CashierActions::nameOf(entry))) {
        qCritical() << objectName() << "Port monitor odbijen: potrebna je prijava administratora";
        return;
    }
    qDebug() << objectName() << "Ukljucen monitor za port " << port->objectName();
    auto *monitor = new IODeviceMonitorForm;
    monitor->assignIODevice(port);
    monitor->show();
}

void ToolsMenu::setCalculator(QString calculator)
{
    if (m_calculator == calculator)
        return;
    m_calculator = calculator;
    emit calculatorChanged(calculator);
}
