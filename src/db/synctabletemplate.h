#pragma once

#include "core/job.h"
#include "db/baza.h"
#include "db/observable.h"
#include "db/record.h"
#include "db/singletontablemodel.h"
#include "db/slicemerge.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

/// The table model of one table held in memory: its rows are records of class T (a
/// `Record` subclass), kept by id in `map` and in display order in `rows`. Each table's
/// model class derives from its instantiation and supplies `columnCount`, `data` and its
/// loading; models that take server rows override `update` and hand `mergeMap` the
/// records built from the JSON, which compares them with the held ones by id, writes the
/// differences (one transaction a slice) and shows the result.
///
/// Records are shared, not owned: the model registers itself as an observer of every
/// record it takes in, and when it lets one go it unregisters and deletes the record only
/// when no other holder is left.
///
/// The rows, their merge and its threads are `SliceMergeModel`'s; here is what depends on
/// the record class.
template <class T>
class SyncTableTemplate : public SliceMergeModel
{
public:
    explicit SyncTableTemplate(QObject *parent = nullptr);

    void add(T *record, bool prepend = false);
    /// The record of `row`, or null when out of range.
    T *at(int row) const;
    void replace(int id, T *record);
    T *findUnique(const QString &field, const QVariant &value) const;
    /// The rows that match every distinct key of `filter` (any of the values stored under
    /// a key); an empty filter matches every row.
    QMap<int, T *> findAll(const QMultiMap<QString, QVariant> &filter) const;
    /// Loads JSON rows into the model without writing them to the database.
    void loadJsonArray(const QJsonArray &data);
    friend class SyncTable::TableRead<T>;

protected:
    /// Runs `sql` on the calling thread's connection and gives every result row as a new
    /// stored T, in the order of the result; false when the query fails (its error text
    /// in `error`), with nothing made.
    bool selectRows(const QString &sql, QList<T *> &records, QString *error = nullptr) const;
    /// `records` by id for `setMap`; of two records with the same id the later one stays
    /// and the earlier is deleted.
    static QMap<int, Record *> byId(const QList<T *> &records);
    /// One new T per element of `data` (an element that is no object reads as an empty
    /// one), by id as for `byId`: the form `mergeMap` takes server rows in.
    static QMap<int, Record *> jsonRecords(const QJsonArray &data);
    /// What `add` does without its reset signals: for a model that announces the new row
    /// itself.
    void take(T *record, bool prepend);
    /// Reads row `id` and takes it as a merge takes a pulled row, without writing it: the
    /// stored row replaces the held one or is added, a row no longer stored (or no longer of
    /// the model's part) leaves. A record another holder keeps (a line of an open sale)
    /// stays as it was.
    void takeEditedRow(int id) override;
    bool recordsCopyable() const override { return std::is_copy_constructible_v<T>; }
    Record *copyRecord(const Record *record) const override;
};

template <class T>
SyncTableTemplate<T>::SyncTableTemplate(QObject *parent)
    : SliceMergeModel(parent)
{
}

template <class T>
bool SyncTableTemplate<T>::selectRows(const QString &sql, QList<T *> &records, QString *error) const
{
    SqlQuery query(Baza::instance()->threadConnection());
    // A load reads every row once, front to back: no need for the driver to keep them.
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        auto *record = new T;
        record->loadRecord(query.record());
        records.append(record);
    }
    return true;
}

template <class T>
void SyncTableTemplate<T>::takeEditedRow(int id)
{
    // A merge between its slices compares with the held rows: the edit waits for its end.
    if (m_run) {
        QMetaObject::invokeMethod(this, [this, id] { takeEditedRow(id); }, Qt::QueuedConnection);
        return;
    }
    QList<T *> found;
    QString error;
    if (!selectRows(editedRowSelect(id), found, &error)) {
        qCritical() << objectName() << "Greska ucitavanja izmijenjenog reda" << editedTable() << id << error;
        return;
    }
    T *stored = found.isEmpty() ? nullptr : found.takeLast();
    qDeleteAll(found);
    if (!stored) {
        if (map.contains(id))
            removeId(id);
        return;
    }
    if (map.contains(id))
        replace(id, stored);
    else
        add(stored);
}

template <class T>
QMap<int, Record *> SyncTableTemplate<T>::byId(const QList<T *> &records)
{
    QMap<int, Record *> result;
    for (T *record : records) {
        const int id = record->id();
        // Rows mostly come in ascending id: appended at the end without a search.
        if (result.isEmpty() || result.lastKey() < id) {
            result.insert(result.constEnd(), id, record);
            continue;
        }
        Record *&slot = result[id];
        delete slot;
        slot = record;
    }
    return result;
}

template <class T>
QMap<int, Record *> SyncTableTemplate<T>::jsonRecords(const QJsonArray &data)
{
    QList<T *> records;
    records.reserve(data.size());
    for (const QJsonValue &element : data) {
        auto *record = new T;
        record->loadJsonObject(element.toObject());
        records.append(record);
    }
    return byId(records);
}

template <class T>
void SyncTableTemplate<T>::take(T *record, bool prepend)
{
    // The record's debug form is its whole JSON: only built when it is written.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug() << objectName() << "Add row to model" << *record;
    record->registerObserver(this);
    if (record->id() != 0)
        map.insert(record->id(), record);
    else
        record->setSaveState(Record::New);
    if (prepend)
        rows.prepend(record);
    else
        rows.append(record);
}

template <class T>
void SyncTableTemplate<T>::add(T *record, bool prepend)
{
    if (!record)
        return;
    beginResetModel();
    take(record, prepend);
    endResetModel();
}

template <class T>
T *SyncTableTemplate<T>::at(int row) const
{
    if (row < 0 || row >= rows.size()) {
        qDebug() << "invalid list index " << row;
        return nullptr;
    }
    return static_cast<T *>(rows.at(row));
}

template <class T>
void SyncTableTemplate<T>::replace(int id, T *record)
{
    auto held = map.find(id);
    if (held == map.end()) {
        qCritical() << objectName() << " not found... unable to replace row " << id;
        return;
    }
    beginResetModel();
    record->registerObserver(this);
    Record *old = held.value();
    if (old != record) {
        const int row = rows.indexOf(old);
        if (row >= 0)
            rows[row] = record;
        held.value() = record;
        release(old);
    }
    endResetModel();
}

template <class T>
T *SyncTableTemplate<T>::findUnique(const QString &field, const QVariant &value) const
{
    for (Record *record : rows) {
        if (record->value(field) == value)
            return static_cast<T *>(record);
    }
    return nullptr;
}

template <class T>
QMap<int, T *> SyncTableTemplate<T>::findAll(const QMultiMap<QString, QVariant> &filter) const
{
    const QList<QString> keys = filter.uniqueKeys();
    QMap<int, T *> found;
    for (Record *record : rows) {
        bool matches = true;
        for (const QString &key : keys) {
            if (!filter.values(key).contains(record->value(key))) {
                matches = false;
                break;
            }
        }
        if (matches)
            found.insert(record->id(), static_cast<T *>(record));
    }
    return found;
}

template <class T>
void SyncTableTemplate<T>::loadJsonArray(const QJsonArray &data)
{
    beginResetModel();
    for (const QJsonValue &element : data) {
        const QJsonObject object = element.toObject();
        auto record = std::make_unique<T>();
        record->loadJsonObject(object);
        if (Record *held = map.value(record->id()))
            held->loadJsonObject(object);
        else
            take(record.release(), false);
    }
    endResetModel();
}

template <class T>
Record *SyncTableTemplate<T>::copyRecord(const Record *record) const
{
    if constexpr (std::is_copy_constructible_v<T>)
        return new T(*static_cast<const T *>(record));
    else
        return nullptr;
}
