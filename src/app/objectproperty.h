#pragma once

#include "db/record.h"
#include "db/synctabletemplate.h"

/// One row of table `object_property`: a setting or start-up call of a configured object.
class ObjectProperty : public Record
{
public:
    ObjectProperty();
    ~ObjectProperty() override;
};

/// The property rows of one configured object, in ascending id, for a view of them: id,
/// name and (bold, right-aligned) value. Loaded on demand; lives on the GUI thread.
class ObjectPropertyModel : public SyncTableTemplate<ObjectProperty>
{
    Q_OBJECT

public:
    explicit ObjectPropertyModel(QObject *parent = nullptr);

    void load(int objectId);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
