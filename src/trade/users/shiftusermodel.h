#pragma once

#include "db/synctabletemplate.h"
#include "trade/users/shiftuser.h"

/// The users of one shift (rows of table `shift_user`), keyed by row id. Owned by its
/// `Shift`; shown by the shift-user choice and read by the sales screen. GUI thread.
class ShiftUserModel : public SyncTableTemplate<ShiftUser>
{
    Q_OBJECT

public:
    explicit ShiftUserModel(QObject *parent = nullptr);

    /// Replaces the content by the rows of shift `shiftId`; a failing query keeps it.
    void load(int shiftId);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
