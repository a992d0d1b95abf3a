#pragma once

#include "db/synctabletemplate.h"
#include "trade/partners/deliverytype.h"

/// The process-wide list of delivery types: read from table "delivery_type" by the first
/// `instance()` call, afterwards changed only by the server's rows through `update`.
/// Columns: id, name, version; every cell decorates with the delivery icon. Rows stand in
/// id order. Lives on the GUI thread until the process ends; a merge called from another
/// thread runs on the model's thread while the caller waits (see `SyncTableTemplate`).
class DeliveryTypeModel : public SyncTableTemplate<DeliveryType>
{
    Q_OBJECT

public:
    explicit DeliveryTypeModel(QObject *parent = nullptr);

    static DeliveryTypeModel *instance();
    static DeliveryTypeModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    /// Merges the server's rows; `replace` deletes the types `array` lacks.
    void update(QJsonArray array, bool replace) override;
};
