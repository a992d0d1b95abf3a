#pragma once
// How a process-wide table model comes to life and reads its table: the part every such
// model shares, reached through synctabletemplate.h. Each model gives its own load steps and
// statement. Everything here runs on the model's thread (the GUI thread).

#include <QDebug>
#include <QList>
#include <QString>

template <class T>
class SyncTableTemplate;

namespace SyncTable {

/// The process-wide model of class `Model`, kept in the class's own static `one`. The first
/// call makes it without a parent and stores it in `one` before anything else, so that a
/// call made while it loads (a record looking its table up) gets this same model; then
/// `steps` runs the model's own load steps on it (reading its rows, following its table's
/// edits, registering its path). Later calls return `one`. Whoever sets `one` back to null
/// (a test that deletes the model) gets a new model, loaded afresh, from the next call.
template <class Model, class Steps>
Model *singleton(Model *&one, Steps steps)
{
    if (!one) {
        one = new Model();
        steps(one);
    }
    return one;
}

/// Whether a failed table read's log line carries the driver's error text.
enum class FailureText { Without, With };

/// The read most table models start their load with: `loading` in the log, then every row
/// `sql` gives as a new stored T in `records`, in the order of the result. When the read
/// fails the log says `failure` (with the driver's text if asked) and `records` stays
/// empty; the model keeps what it held. A friend of `SyncTableTemplate<T>`, for its
/// `selectRows`.
template <class T>
class TableRead
{
public:
    static bool rows(SyncTableTemplate<T> &model, const QString &sql, const char *loading, const char *failure,
                     QList<T *> &records, FailureText text = FailureText::Without)
    {
        qDebug() << model.objectName() << loading;
        QString error;
        if (model.selectRows(sql, records, &error))
            return true;
        if (text == FailureText::With)
            qCritical() << model.objectName() << failure << error;
        else
            qCritical() << model.objectName() << failure;
        return false;
    }
};

/// `TableRead<T>::rows` for a model's own load: `SyncTable::readTable(*this, sql, ...)`.
template <class T>
bool readTable(SyncTableTemplate<T> &model, const QString &sql, const char *loading, const char *failure,
               QList<T *> &records, FailureText text = FailureText::Without)
{
    return TableRead<T>::rows(model, sql, loading, failure, records, text);
}

} // namespace SyncTable
