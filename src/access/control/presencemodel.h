#pragma once

#include "trade/documents/opendocumentmodel.h"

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
    ~PresenceModel() override;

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
    /// Lists `document` at the end, keeping the lookups current without a rebuild.
    void addPresence(Document *document);
    /// Moves `document` to `locationId`, keeping the counts current.
    void setLocation(Document *document, int locationId);
    /// Takes the document of `id` out of the list, as `removeId` does.
    void removePresence(int id);

signals:
    void editLocationsChanged(QString editLocations);

public slots:
    void setEditLocations(QString editLocations);

private:
    QVariant locationIcon(const Document *document) const;
    /// The documents by customer in list order, and the count per location; rebuilt after
    /// the rows changed in other ways than through the calls above.
    void reindex() const;
    void forget(Document *document);

    QStringList m_editLocations;
    mutable QHash<int, QVector<Document *>> m_byCustomer;
    mutable QHash<int, int> m_occupied;
    mutable bool m_dirty = true;
    bool m_maintaining = false;
};
