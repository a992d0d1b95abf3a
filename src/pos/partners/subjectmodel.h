#pragma once

#include "db/synctabletemplate.h"
#include "pos/partners/subject.h"

/// The one shared model of all subjects, loaded from table "subject" on first use:
/// whatever needs a subject by id looks it up in its id map, the subject graph's names
/// included. So far it loads and shows id and name; the partners module completes its
/// columns, editing and server merge. Made without a parent on the GUI thread and lives
/// until the process ends.
class SubjectModel : public SyncTableTemplate<Subject>
{
    Q_OBJECT

public:
    explicit SubjectModel(QObject *parent = nullptr);

    static SubjectModel *instance();
    static SubjectModel *one;

    /// Fills the model from table "subject"; a failed query leaves it empty.
    void loadTable();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
