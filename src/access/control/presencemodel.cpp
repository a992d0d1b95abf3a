#include "access/control/presencemodel.h"

#include "access/control/presence.h"
#include "trade/partners/subject.h"

#include <QDebug>
#include <QIcon>

PresenceModel::PresenceModel(QObject *parent)
    : OpenDocumentModel(parent)
{
    setObjectName(QStringLiteral("PresenceModel"));
    auto dirty = [this] {
        if (!m_maintaining)
            m_dirty = true;
    };
    connect(this, &QAbstractItemModel::modelReset, this, dirty);
    connect(this, &QAbstractItemModel::rowsInserted, this, dirty);
    connect(this, &QAbstractItemModel::rowsRemoved, this, dirty);
    connect(this, &QAbstractItemModel::layoutChanged, this, dirty);
}

PresenceModel::~PresenceModel()
{
    // The row signals above end with this part of the model: the parts below outlive it.
    disconnect(this, nullptr, this, nullptr);
}

void PresenceModel::reindex() const
{
    if (!m_dirty)
        return;
    m_byCustomer.clear();
    m_occupied.clear();
    for (Record *record : rows) {
        auto *document = static_cast<Document *>(record);
        m_byCustomer[document->customerId()].append(document);
        ++m_occupied[document->locationId()];
    }
    m_dirty = false;
}

void PresenceModel::addPresence(Document *document)
{
    reindex();
    m_maintaining = true;
    add(document);
    m_maintaining = false;
    m_byCustomer[document->customerId()].append(document);
    ++m_occupied[document->locationId()];
}

void PresenceModel::setLocation(Document *document, int locationId)
{
    reindex();
    if (rows.contains(document)) {
        --m_occupied[document->locationId()];
        ++m_occupied[locationId];
    }
    document->setLocationId(locationId);
}

void PresenceModel::forget(Document *document)
{
    auto listed = m_byCustomer.find(document->customerId());
    if (listed != m_byCustomer.end()) {
        listed->removeAll(document);
        if (listed->isEmpty())
            m_byCustomer.erase(listed);
    }
    --m_occupied[document->locationId()];
}

void PresenceModel::removePresence(int id)
{
    reindex();
    auto *document = static_cast<Document *>(map.value(id));
    if (document && rows.contains(document))
        forget(document);
    m_maintaining = true;
    removeId(id);
    m_maintaining = false;
}

void PresenceModel::setEditLocations(QString editLocations)
{
    if (editLocations == this->editLocations())
        return;
    m_editLocations = editLocations.split(QLatin1Char(','));
    emit editLocationsChanged(this->editLocations());
}

int PresenceModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant PresenceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const headers[] = { "edit", "id", "lokacija", "vrijeme ulaza", "vozilo", "zaposleni" };
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
        return QVariant();
    return QString::fromLatin1(headers[section]);
}

QVariant PresenceModel::locationIcon(const Document *document) const
{
    const Subject *location = document->location();
    if (!location || location->value(QStringLiteral("property")).toString().isEmpty())
        return QVariant();
    const QString shape = m_editLocations.contains(location->code()) ? QStringLiteral("star") : QStringLiteral("box");
    const QString colour = location->jsonProperty(QStringLiteral("color"), QStringLiteral("white")).toString();
    return QIcon(QStringLiteral(":/color/%1_%2.png").arg(shape, colour));
}

QVariant PresenceModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    if (index.row() >= rows.size()) {
        qDebug() << "invalid list index " << index.row();
        return QVariant();
    }
    const auto *document = static_cast<const Document *>(rows.at(index.row()));
    if (role == Qt::DecorationRole) {
        if (index.column() == 2)
            return locationIcon(document);
        if (index.column() == 5 && document->customerId() == document->companyId())
            return QIcon(QStringLiteral(":/RES/home.png"));
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case 0: {
        const Subject *location = document->location();
        return (location && m_editLocations.contains(location->code())) ? 1 : 0;
    }
    case 1: return QString::number(document->id());
    case 2: return QString::number(document->locationId()) + QLatin1Char(' ') + document->locationName();
    case 3: return document->issueDate();
    case 4: return Presence::vehicleCode(document);
    case 5: return document->customerName();
    default: return QVariant();
    }
}

Document *PresenceModel::customerPresence(int customerId) const
{
    reindex();
    const auto found = m_byCustomer.constFind(customerId);
    if (found == m_byCustomer.constEnd())
        return nullptr;
    for (Document *document : *found) {
        if (document->customerId() == customerId && document->status() == QLatin1String("open"))
            return document;
    }
    return nullptr;
}

int PresenceModel::occupied(int locationId) const
{
    reindex();
    return m_occupied.value(locationId);
}
