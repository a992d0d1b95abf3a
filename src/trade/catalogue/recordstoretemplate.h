#pragma once

#include "db/synctabletemplate.h"
#include "trade/catalogue/selectrecords.h"

/// A table held only for lookups by id or by row (stored files, item pictures): no
/// columns, so nothing displays it and every index is invalid; server rows come through
/// `mergeJson`.
template <class T>
class RecordStoreTemplate : public SyncTableTemplate<T>
{
public:
    using SyncTableTemplate<T>::SyncTableTemplate;

    int columnCount(const QModelIndex & = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex &, int = Qt::DisplayRole) const override { return QVariant(); }
    QVariant headerData(int, Qt::Orientation, int = Qt::DisplayRole) const override { return QVariant(); }

protected:
    /// Merges rows as they come; `replace` deletes the held rows `array` lacks.
    void mergeJson(const QJsonArray &array, bool replace) { this->mergeMap(this->jsonRecords(array), replace); }

    /// Reads every row of `sql`; `loading` is logged with the row count the driver
    /// reports, `failure` when the query fails, which leaves the model as it was.
    void loadRows(const QString &sql, const char *loading, const char *failure)
    {
        QList<T *> records;
        int reported = -1;
        if (!Catalogue::selectRecords(sql, records, reported)) {
            qCritical() << this->objectName() << failure;
            return;
        }
        qDebug() << this->objectName() << loading << reported;
        this->setMap(this->byId(records));
    }
};
