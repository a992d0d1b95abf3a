#pragma once

#include "db/subjectgraph.h"
#include "db/synctabletemplate.h"

#include <QJsonArray>

class QSortFilterProxyModel;

/// The relations between subjects (table "subject_graph") held in memory: access control
/// searches them with `findAll` for groups, permissions, capacities and checkpoint options
/// without a query; the synchronisers merge the server's rows in with `loadJson`. Six
/// columns (id, name, layer, parent, child, weight), parent and child shown by the names
/// of the subject model. The process-wide instance is made without a parent on the GUI
/// thread and lives until the process ends; other owners make their own with a parent.
class SubjectGraphModel : public SyncTableTemplate<SubjectGraph>
{
    Q_OBJECT

public:
    explicit SubjectGraphModel(QObject *parent = nullptr);
    ~SubjectGraphModel() override;

    /// `one`, or a new model loaded with every layer when nobody installed one.
    static SubjectGraphModel *instance();
    static SubjectGraphModel *one;

    /// Replaces the rows with those of `layer` ("%" for every layer); a failed query
    /// leaves the model as it was.
    void loadTable(const QString &layer);
    /// A live view of the rows of `layer` whose child is `childId`, in model order. A new
    /// pair of proxies on every call, children of the model; the caller may delete it.
    QSortFilterProxyModel *childLayerModel(int childId, const QString &layer);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    /// Merges the server's relation rows; `replace` deletes those `array` lacks. Called
    /// from another thread, the merge runs on the model's own while the caller waits.
    void loadJson(QJsonArray array, bool replace);
};
