#pragma once

#include "db/synctabletemplate.h"

#include <QStringList>

/// The common part of the two models of collection links (rows of table "item_graph" in
/// layer "collection"): loading one weight of links, merging the server's links as they
/// come, and showing the id followed by the stored values of `columns`.
template <class T>
class CollectionLinkTemplate : public SyncTableTemplate<T>
{
public:
    CollectionLinkTemplate(QObject *parent, const QStringList &columns)
        : SyncTableTemplate<T>(parent)
        , m_columns(columns)
    {
    }

    /// Merges server rows as they come, whatever their layer or weight; `replace` deletes
    /// the held links `array` lacks.
    void update(QJsonArray array, bool replace) override
    {
        qDebug() << this->objectName() << "json update";
        this->mergeMap(this->jsonRecords(array), replace);
    }

    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1 + m_columns.size(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const T *link = this->at(index.row());
        if (!link || role != Qt::DisplayRole || index.column() < 0 || index.column() > m_columns.size())
            return QVariant();
        if (index.column() == 0)
            return link->id();
        return link->value(m_columns.at(index.column() - 1));
    }

protected:
    /// Reads the links of `sql`; a failed query leaves the model as it was.
    void loadLinks(const QString &sql, const char *loading, const char *failure)
    {
        qDebug() << this->objectName() << loading;
        QList<T *> links;
        if (!this->selectRows(sql, links)) {
            qCritical() << this->objectName() << failure;
            return;
        }
        this->setMap(this->byId(links));
    }

private:
    QStringList m_columns;
};
