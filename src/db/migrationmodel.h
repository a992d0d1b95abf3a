#pragma once

#include "db/migration.h"
#include "db/synctabletemplate.h"

/// A view model of the applied schema patches: one row per row of table "migration", in
/// version order, showing the version and the time it was applied. The table has no id,
/// so rows are keyed by their position in version order (1, 2, ...), not by id; the
/// model is for showing, not for merges or row operations by id. Lives on the GUI thread.
class MigrationModel : public SyncTableTemplate<Migration>
{
    Q_OBJECT

public:
    explicit MigrationModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();
};
