#pragma once

#include "pos/documents/opendocumentmodel.h"

#include <QHash>
#include <QVector>
#include <QStringList>

/// The open presence documents: who is inside and where. The access centre keeps one for
/// its decisions and registers it as "presence", where checkpoints and views find it.
/// Six columns (edit, id, location, entry time, vehicle, holder) with location icons in
/// the location's colour, a star for the areas this station may edit (`editLocations`).
/// Owns its documents like every document model; GUI thread.
class PresenceModel : public OpenDocumentModel
{
    Q_OBJECT
    Q_PROPERTY(QString editLocations READ editLocations WRITE setEditLocations NOTIFY editLocationsChanged)

public:
    Q_INVOKABLE explicit PresenceModel(QObject *parent = nullptr);

    QString editLocations() const { return m_editLocations.join(QLatin1Char(',')); }

    Q_INVOKABLE int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Q_INVOKABLE QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Q_INVOKABLE QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;

    /// The first "open" document in list order of customer `customerId`, or null: a closed
    /// stay still listed until the broadcast drops it is nobody's presence. Looked up by
    /// customer: a document's customer is set before it joins the list.
    Document *customerPresence(int customerId) const;
    /// How many listed documents are located in `locationId`.
    int occupied(int locationId) const;

signals:
    void editLocationsChanged(QString editLocations);

public slots:
    void setEditLocations(QString editLocations);

private:
    QVariant locationIcon(const Document *document) const;
    /// The documents by customer, in list order; rebuilt after the rows changed.
    const QHash<int, QVector<Document *>> &byCustomer() const;

    QStringList m_editLocations;
    mutable QHash<int, QVector<Document *>> m_byCustomer;
    mutable bool m_customersDirty = true;
};
