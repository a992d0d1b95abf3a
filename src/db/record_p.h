#pragma once
// What the source files of `Record` share among themselves (record.cpp, record_json.cpp,
// record_logtext.cpp, record_storage.cpp, record_schema.cpp); no other file includes it.
// The names live in a namespace of their own: in a batched build every source's anonymous
// namespace is one, and these must not meet a file-local helper of the same name there.
#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
class Record;

namespace RecordPrivate {

struct ColumnType
{
    QString name;
    // The name as Latin-1: a JSON object finds such a key without converting its own.
    QByteArray latin1;
    int type;
};

// What reading server rows needs of a table, made once from its column types: the typed
// columns in ascending name order, and the stored values of a record that has taken a
// row with every one of them as new fields (each one null), shared by all such records.
struct TableShape
{
    QVector<ColumnType> columns;
    QMap<QString, QVariant> nullRow;
};

// The schema cache's answers (record_schema.cpp).
TableShape tableShape(const QString &table);
QHash<QString, int> tableColumns(const QString &table);

// QString's ordering of two field names, at once for two copies of one name: the names of
// records read alike mostly share their text.
inline int compareKeys(const QString &a, const QString &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return 0;
    return QString::compare(a, b);
}

// Row state (record.cpp).
QVariant converted(QVariant value, int type);

// The JSON form (record_json.cpp).
bool isCharMetaType(int type);
QJsonValue recordColumnJsonValue(const QVariant &v);

// Log text with secrets masked (record_logtext.cpp).
QString loggable(const Record &record);
QMap<QString, QVariant> loggable(QMap<QString, QVariant> columns);

// Reads and writes (record_storage.cpp).
QSqlDatabase connection();

} // namespace RecordPrivate
