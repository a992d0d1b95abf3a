#pragma once

#include <QMenu>

class QSignalMapper;

/// The configurable menu of table administration windows ("Administracija Baze"): one
/// action per table of its `tables` list, a comma list of table names or "*" for every
/// user table of the database. Each choice asks for an administrator's login (no table is
/// on the cashier's list, `CashierActions`) and then opens a new administration window of
/// its own for that table, deleted when it is closed. Creatable by class name; the main
/// window shows it in its product menu. GUI thread only.
class TableAdministrationMenu : public QMenu
{
    Q_OBJECT
    Q_PROPERTY(QString tables READ tables WRITE setTables NOTIFY tablesChanged)

public:
    Q_INVOKABLE explicit TableAdministrationMenu(QWidget *parent = nullptr);

    QString tables() const { return m_tables; }

public slots:
    /// Appends an action for every entry of `tables`; actions of an earlier list stay.
    void setTables(QString tables);
    /// Opens a new top-level administration window for `table` once an administrator
    /// logged in; refused, it logs one critical line and opens nothing.
    void createTableForm(QString table);

signals:
    void tablesChanged(QString tables);

private:
    QSignalMapper *m_mapper;
    QString m_tables;
};
