#pragma once

#include "db/synctabletemplate.h"
#include "trade/partners/subject.h"

#include <QJsonArray>

/// The one shared model of all subjects, loaded from table "subject" on first use:
/// whatever needs a subject by id looks it up in its id map, the subject graph's names
/// included. Five columns (id, name, type, code, version); only the name is edited, and an
/// edit is written to the database at once. Server rows come in through `loadJson`.
/// Made without a parent on the GUI thread and lives until the process ends; rows that a
/// worker thread brings are handed to the GUI thread before they touch the model.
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
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    /// Merges the server's subject rows; `replace` (a "clone") deletes the subjects that
    /// `array` lacks. Called from another thread, the merge runs on the model's own while
    /// the caller waits.
    void loadJson(QJsonArray array, bool replace);
};
