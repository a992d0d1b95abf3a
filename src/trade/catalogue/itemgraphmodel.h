#pragma once

#include "db/itemgraph.h"
#include "db/synctabletemplate.h"

/// The process-wide model of the relations between items (table "item_graph", rows with a
/// positive id only: the collection links a migration gave negative ids belong to the
/// collection models). Bundles are expanded from it. Made without a parent on the GUI
/// thread, loaded once with every layer, lives until the process ends.
class ItemGraphModel : public SyncTableTemplate<ItemGraph>
{
public:
    explicit ItemGraphModel(QObject *parent = nullptr);
    ~ItemGraphModel() override;

    static ItemGraphModel *instance();
    static ItemGraphModel *one;

    /// Replaces the rows with those of `layer`; "%" stands for every layer. A failed query
    /// leaves the model as it was.
    void loadTable(const QString &layer);
    /// Merges server rows; `replace` deletes the held rows `array` lacks.
    void loadJson(QJsonArray array, bool replace);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
