#include "gui/admin/tableadministrationmenu.h"

#include "db/baza.h"
#include "gui/admin/adminsql.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/cashieractions.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QSignalMapper>

TableAdministrationMenu::TableAdministrationMenu(QWidget *parent)
    : QMenu(parent)
    , m_mapper(new QSignalMapper(this))
{
    setIcon(QIcon(QStringLiteral(":/RES/db.png")));
    setObjectName(QStringLiteral("tableAdministrationMenu"));
    connect(m_mapper, &QSignalMapper::mappedString, this, &TableAdministrationMenu::createTableForm);
}

void TableAdministrationMenu::setTables(QString tables)
{
    if (tables == m_tables)
        return;
    m_tables = tables;
    // Entries are taken as written: an empty entry or one with blanks is a table name too.
    const QStringList entries = tables == QLatin1String("*") ? AdminSql::userTables()
                                                             : tables.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &entry : entries) {
        auto *action = new QAction(Baza::trTableName(entry), this);
        action->setObjectName(QStringLiteral("tableAdministrationMenu_") + entry);
        connect(action, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(action, entry);
        addAction(action);
    }
    emit tablesChanged(tables);
}

// Every table, the users' with their password hashes and the fiscal ones included, is
// read and written here, so each window asks for an administrator first; the login
// holds for that window and goes with it when it is closed.
void TableAdministrationMenu::createTableForm(QString table)
{
    const auto *action = findChild<QAction *>(QStringLiteral("tableAdministrationMenu_") + table);
    if (!CashierActions::admit(action ? CashierActions::nameOf(action) : QString())) {
        qCritical() << objectName() << "Administracija tabele" << table << "odbijena: potrebna je prijava administratora";
        return;
    }
    auto *form = new TableAdministrationForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setObjectName(QStringLiteral("tableAdministrationForm_") + table);
    form->setTableName(table);
    form->show();
}
