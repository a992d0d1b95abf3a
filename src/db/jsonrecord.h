#pragma once

#include <QJsonObject>
#include <QSqlRecord>
#include <QString>

/// A table row held directly as a JSON object, for code that wants a row's columns as
/// JSON without a record class. The owner sets `table` before loading. Loads over the
/// calling thread's connection; a plain value without observers.
class JsonRecord : public QJsonObject
{
public:
    JsonRecord() = default;
    JsonRecord(const JsonRecord &) = default;
    JsonRecord &operator=(const JsonRecord &) = default;
    virtual ~JsonRecord() = default;

    /// Loads the row with `id` of `table`; no such row changes nothing.
    virtual void load(int id);
    /// Sets one member per field of `row`, replacing members of the same name.
    virtual void load(QSqlRecord row);

    /// Member "id" as int; 0 when absent or not a number.
    int id() const;

    QString table;
};
