#pragma once

#include "db/observable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDebug;
class QSqlDatabase;
class SqlQuery;
class Record;

/// Told on its thread when a record takes the changes it has just written into its stored
/// values (after a successful insert or update), right before and right after. Whoever
/// keeps a record's stored values aside to put them back (a save that may be rolled back)
/// can hand back its share of them before they change, keeping only what the write
/// replaces, so that the record changes them in place instead of copying them all.
class RecordStoreWatcher
{
public:
    virtual ~RecordStoreWatcher();
    virtual void aboutToStore(Record *record) = 0;
    virtual void stored(Record *record) = 0;

    /// The watcher of the calling thread, or null; `set` returns the one it replaces.
    static RecordStoreWatcher *current();
    static RecordStoreWatcher *set(RecordStoreWatcher *watcher);

protected:
    static QMap<QString, QVariant> &storedValues(Record &record);
    static const QMap<QString, QVariant> &pendingChanges(const Record &record);
};

/// One row of one database table held in memory: the stored column values as last read
/// or written, the changes not yet written, validation errors per column and a save state
/// that says whether the row exists. Every per-table record class derives from it, sets
/// `table` in its constructor, reads columns with `value` and changes them with `insert`;
/// only `dbSave` and its relatives touch the database, always over the calling thread's
/// own connection.
///
/// Records are shared through the `Observable` list: whoever keeps one registers on it,
/// and the holder that unregisters last deletes it. A record is used by one thread at a
/// time and has no locks. The static schema cache (column names and types of every table)
/// is process-wide and may be read and filled from any thread.
class Record : public Observable
{
public:
    enum SaveState { New = 0, Saved = 1, Changed = 2 };

    Record();
    Record(const Record &) = default;
    Record &operator=(const Record &) = default;

    // The order of the virtual operations is the order record classes override them in.
    virtual bool isModified();
    virtual ~Record();
    virtual void setStatus(QString status);
    virtual int id() const;
    virtual QString name() const;
    virtual int version() const;
    /// Copies `other`'s stored values and pending changes into this record, key by key.
    virtual void updateFrom(Record *other);
    /// True when `other` is the same row and has a higher version or differs in a field
    /// that both records hold.
    virtual bool checkUpdate(Record *other);
    virtual void insert(const QString &key, const QVariant &value);
    virtual void loadJsonObject(QJsonObject object);
    /// The form of the row sent to peers. A class that overrides it to add members
    /// overrides `jsonText` too, to add the same.
    virtual QJsonObject toJsonObject() const;
    /// toJsonObject() as compact JSON text, character for character as QJsonDocument writes
    /// it, made without building the object (every saved row's debug line shows it); with
    /// `maskSecrets` the non-empty value of a secret column shows as the mask.
    virtual QString jsonText(bool maskSecrets) const;
    virtual void loadRecord(QSqlRecord row);
    virtual void dbSelect(int id);
    virtual void dbSelectLast();
    virtual bool dbDelete();
    /// Inserts the row with `query` when given (prepared by `prepareInsert` of a record of
    /// the same table with the same pending columns), else with a statement of its own.
    virtual bool dbInsert(SqlQuery *query = nullptr);
    virtual bool dbUpdate();
    /// Turns the record into an unsaved copy of itself without id: the next `dbSave`
    /// inserts a new row with all its fields.
    virtual void dbDetach();
    /// Loads the newest row that satisfies `condition`, an SQL text written by code.
    virtual void dbSelectWhere(QString condition);
    /// Inserts a new record, updates a stored one. Records saved one after another on a
    /// thread share their prepared statements.
    virtual bool dbSave();
    virtual bool readOnly() const;
    virtual bool isValid();
    virtual void validate();

    QVariant value(const QString &key, const QVariant &def = QVariant()) const;
    /// Removes the field altogether; returns how many stored entries went (0 or 1).
    int remove(const QString &key);
    void revert();
    QStringList keys() const { return values.keys(); }
    int count() const { return values.size(); }
    bool isEmpty() const { return values.isEmpty(); }
    bool contains(const QString &key) const { return values.contains(key); }

    void setError(const QString &key, const QVariant &error);
    QVariant error(QString key) const;

    SaveState saveState() const { return m_saveState; }
    void setSaveState(SaveState state) { m_saveState = state; }

    void setId(int id);
    void setVersion(int version);
    void setName(QString name);
    void setActive(int active);
    /// A record has no named properties besides its columns.
    QVariant property(QString name) const;
    void setProperty(QString name, QVariant value);

    QByteArray toJson(QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
    /// Member `key` of the JSON object held in column "property", or `def`.
    QVariant jsonProperty(const QString &key, const QVariant &def = QVariant()) const;
    /// Gives this record every field of `other` that it lacks.
    void addMissingFields(Record *other);

    /// A new query on the calling thread's connection, prepared to insert the current
    /// pending columns; the caller owns it.
    SqlQuery *prepareInsert();
    /// The columns an insert writes: the pending ones, without an id that is no real key.
    QStringList insertColumns() const;
    /// Whether `insertColumns` gives `columns` (a list it gave for a record of the same
    /// table); mostly answered from the pending names alone, without the table's columns.
    bool insertsColumns(const QStringList &columns) const;

    /// A date-time as ISO 8601 text with its UTC offset written out ("Z" for UTC), the
    /// form date-times travel in (JSON, and date-time columns under SQLite).
    static QString isoDateTime(const QDateTime &dateTime);

    // The schema cache: column names in the driver's order and column types per table.
    /// Reads every table of the calling thread's database.
    static void loadDbInfo();
    static void loadTableInfo(QString table);
    /// The table's columns; a table the cache lacks is read first.
    static QStringList fields(QString table);
    /// The column's QMetaType id; 0 when the table or the column is unknown.
    static int fieldMetaType(QString table, QString column);
    /// The first type recorded for a column wins, so a type pinned before `loadDbInfo`
    /// stays.
    static void setFieldMetaType(QString table, QString column, QMetaType::Type type);
    /// Forgets the column lists, keeping the types (after a schema change).
    static void clearDbInfo();
    /// Forgets column types too; for a process that moves to another database (tests).
    static void resetSchemaCache();

    QString table;
    QString lastError;

protected:
    /// The columns merged in name order with `extra` members (name -> compact JSON text).
    QString columnsJsonText(bool maskSecrets, const QMap<QString, QString> &extra = {}) const;
    /// `object` as compact JSON text, masked as `jsonText` masks.
    static QString jsonTextOf(QJsonObject object, bool maskSecrets);

    SaveState m_saveState = New;
    bool m_readOnly = false;
    QMap<QString, QVariant> values;
    QMap<QString, QVariant> changes;
    QMap<QString, QVariant> errors;
    mutable QJsonObject propertyCache;

private:
    friend class RecordStoreWatcher;
    /// Takes the pending changes into the stored values after a write.
    void storeChanges();
    QStringList pendingColumns() const;
    QVariant boundValue(const QString &column, bool sqlite) const;
    QString insertStatement(const QSqlDatabase &db) const;
    void logWriteFailure(const QSqlDatabase &db, const SqlQuery &query, bool debugFirst);
};

QDebug operator<<(QDebug debug, const Record &record);
