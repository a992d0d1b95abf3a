#pragma once

#include "db/synctabletemplate.h"
#include "trade/users/shift.h"

/// A table model over `Shift` records: id and version. Kept for the record-model family;
/// nothing in the program creates one today.
class ShiftModel : public SyncTableTemplate<Shift>
{
    Q_OBJECT

public:
    explicit ShiftModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
