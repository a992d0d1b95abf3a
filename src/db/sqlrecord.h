#pragma once

#include "db/sqlwhere.h"

#include <QSqlRecord>
#include <QString>

class QSqlDriver;
class QSqlTableModel;

/// One row of any table as a plain QSqlRecord, for code that wants a row without a
/// record class: load by id, set or add fields, insert or update, delete. No change
/// tracking, no observers, no JSON form. All its SQL runs on Qt's default connection,
/// the main thread's, whatever thread calls; a plain value, copied member-wise.
class SqlRecord : public QSqlRecord
{
public:
    explicit SqlRecord(const QString &table);
    /// Loads the row `id` at once.
    SqlRecord(const QString &table, int id);
    /// The model's table and its columns (names and types, no values).
    explicit SqlRecord(const QSqlTableModel &model);

    /// Loads the row with `id`; false (a warning logged, the fields kept) when there is none.
    bool load(int id);
    /// Takes the fields of `record` with their values; its "id", when it has one, too.
    void load(const QSqlRecord &record);
    /// Not supported: always false.
    bool loadFirst();
    /// Sets field `name`, appending it when the row has none; always true.
    bool setField(const QString &name, const QVariant &value);
    int id() const { return m_id; }
    QString table() const { return m_table; }
    /// Inserts the row (id 0, taking the new id) or updates it by id.
    bool save();
    /// Deletes the row of the field "id"; true when the statement ran.
    bool del();
    /// Keeps a copy of `condition`; no operation applies it.
    SqlRecord &where(const SqlWhere &condition);

private:
    bool insertRow();
    bool updateRow();

    SqlWhere m_where;
    int m_id = 0;
    QString m_table;
};

/// The driver of the calling thread's connection.
QSqlDriver *driver();
