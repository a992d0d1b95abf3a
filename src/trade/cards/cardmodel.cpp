/*
 * Holds the cards as rows, in a map by id, and in codeMap by type and code, which findCard uses; a
 * change to one has to be followed in the others. Loading and merging build codeMap anew, while
 * add and the removal methods adjust single entries. A card without an id gets a falling negative
 * one and is noted in m_newCards, the queue that dropOldNewCards trims. Removal by id lets the
 * base class act first and then clears the keys of a card that is no longer a row.
 */
#include "trade/cards/cardmodel.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

CardModel *CardModel::one = nullptr;

CardModel *CardModel::instance()
{
    return SyncTable::singleton(one, [](CardModel *model) { model->load(); });
}

CardModel::CardModel(QObject *parent)
    : SyncTableTemplate<Card>(parent)
{
    setObjectName(QStringLiteral("CardModel"));
}

void CardModel::load()
{
    QList<Card *> cards;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM card"), "Učitavanje kartica...",
                              "Greska ucitavanja kartica iz baze", cards))
        return;
    // In the order the database gives the rows: of two rows with one key the later wins.
    QMap<QString, Card *> keys;
    for (Card *card : qAsConst(cards))
        keys.insert(card->uid(), card);
    codeMap = keys;
    setMap(byId(cards));
}

Card *CardModel::findCard(const QString &code, const QString &type) const
{
    // The key must be put together just as Card::uid does it, for example "mifare:04030201", or
    // nothing is found.
    return codeMap.value(type + QLatin1Char(':') + code, nullptr);
}

void CardModel::add(Card *card, bool top)
{
    if (!card)
        return;
    // Counting down gives -1, then -2, so temporary ids cannot meet the positive ones of saved
    // cards. Appending them in that order keeps m_newCards oldest first.
    if (card->id() == 0) {
        card->setId(--tempId);
        m_newCards.append(card->id());
    }
    codeMap.insert(card->uid(), card);
    // The PIN is a secret: it stays out of the log.
    QJsonObject shown = card->toJsonObject();
    shown.remove(QStringLiteral("pin"));
    QDebug line = qDebug();
    line << objectName() << "Add row to model";
    line.noquote() << QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    beginResetModel();
    card->registerObserver(this);
    map.insert(card->id(), card);
    if (top)
        rows.prepend(card);
    else
        rows.append(card);
    endResetModel();
    // Trimming takes rows out itself, so it waits until the reset above is closed.
    if (m_newCards.size() > m_newCardLimit)
        dropOldNewCards(card);
}

void CardModel::setNewCardLimit(int limit)
{
    m_newCardLimit = limit > 0 ? limit : kNewCardLimit;
    if (m_newCards.size() > m_newCardLimit)
        dropOldNewCards();
}

// A card a reader holds in range, or one an operator gave a holder, stays; so does a saved
// one, which is no longer under its temporary id.
void CardModel::dropOldNewCards(const Card *keep)
{
    // With a limit of 1000 and 1001 entries, an oldest card that is in range is passed over and
    // the next one is tried. The index moves only past a spared card, because removeAt shifts the
    // following entry into place. If every card is spared, the loop ends with the list still above
    // the limit.
    for (int i = 0; i < m_newCards.size() && m_newCards.size() > m_newCardLimit;) {
        auto *card = static_cast<Card *>(map.value(m_newCards.at(i)));
        // Nothing is held under the temporary id, or the card there has another id by now: the
        // entry is stale and only leaves the list.
        if (!card || card->id() != m_newCards.at(i)) {
            m_newCards.removeAt(i);
            continue;
        }
        if (card == keep || card->present || card->subjectId() != 0) {
            ++i;
            continue;
        }
        if (!m_newCardsDropped) {
            qWarning() << objectName() << "Previse novih nesnimljenih kartica, najstarije se odbacuju; granica"
                       << m_newCardLimit;
            m_newCardsDropped = true;
        }
        m_newCards.removeAt(i);
        remove(card);
    }
}

void CardModel::keepSavedId(Card *card, int previousId)
{
    // The entry moves only if this very card sits under previousId, so another card there is not
    // displaced. The old id stays in m_newCards until trimming reaches it.
    if (!card || previousId == card->id() || map.value(previousId) != card)
        return;
    map.remove(previousId);
    map.insert(card->id(), card);
}

void CardModel::remove(Card *card)
{
    if (!card)
        return;
    codeMap.remove(card->uid());
    removeId(card->id());
}

// The pointer is only compared, not dereferenced, because the base class may already have freed
// the card. The whole map is searched since the card may still sit under a key from before an
// edit.
void CardModel::forgetIfGone(const Record *card)
{
    if (!card || rows.contains(const_cast<Record *>(card)))
        return;
    for (auto it = codeMap.begin(); it != codeMap.end();) {
        if (it.value() == card)
            it = codeMap.erase(it);
        else
            ++it;
    }
}

void CardModel::removeId(int id)
{
    // Fetched before the base call, after which the id may no longer lead to the card.
    const Record *card = map.value(id);
    SyncTableTemplate<Card>::removeId(id);
    forgetIfGone(card);
}

bool CardModel::deleteId(int id)
{
    // If the card is still a row after the call, forgetIfGone leaves its keys alone.
    const Record *card = map.value(id);
    const bool deleted = SyncTableTemplate<Card>::deleteId(id);
    forgetIfGone(card);
    return deleted;
}

void CardModel::deleteAll()
{
    SyncTableTemplate<Card>::deleteAll();
    rebuildCodeMap();
}

void CardModel::clear()
{
    SyncTableTemplate<Card>::clear();
    codeMap.clear();
}

bool CardModel::holdsACard(const QJsonArray &array)
{
    for (const QJsonValue &element : array) {
        // toInt gives 0 for a missing or non-numeric id, so neither [{}] nor [{"id":0}] counts as
        // holding a card.
        if (element.toObject().value(QStringLiteral("id")).toInt() > 0)
            return true;
    }
    return false;
}

void CardModel::rebuildCodeMap()
{
    codeMap.clear();
    for (Record *record : qAsConst(rows)) {
        auto *card = static_cast<Card *>(record);
        codeMap.insert(card->uid(), card);
    }
}

void CardModel::loadJson(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    if (replace && !holdsACard(array)) {
        // An empty or broken reply is no reason to lock every holder out.
        qWarning() << objectName() << "Server je poslao prazan spisak kartica, postojece kartice se ne brisu";
        return;
    }
    mergeMap(jsonRecords(array), replace);
    rebuildCodeMap();
}

int CardModel::columnCount(const QModelIndex &) const
{
    return 8;
}

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Card *card = at(index.row());
    if (!card)
        return QVariant();
    const bool edit = role == Qt::EditRole;
    if (!edit && role != Qt::DisplayRole)
        return QVariant();
    // The column numbers are shared with setData and must stay in step with columnCount. Columns
    // 0, 4 and 5 give an id for EditRole and a name for DisplayRole, so editors work on ids while
    // views show text.
    switch (index.column()) {
    case 0: return edit ? QVariant(card->id()) : QVariant(card->name());
    case 1: return card->name();
    case 2: return card->type();
    case 3: return card->code();
    case 4: return edit ? QVariant(card->vendorId()) : QVariant(card->vendorName());
    case 5: return edit ? QVariant(card->subjectId()) : QVariant(card->subjectName());
    case 6: return card->validFrom();
    case 7: return card->validUntil();
    default: return QVariant();
    }
}

// Neither announces the change nor moves the card to a new key: forms that edit cards
// save them and rebuild the key map themselves.
bool CardModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    qDebug() << "cadr data changed " << index << value;
    Card *card = at(index.row());
    if (!card)
        return false;
    switch (index.column()) {
    case 0: card->setId(value.toInt()); break;
    case 1: card->setName(value.toString()); break;
    case 2: card->setType(value.toString()); break;
    case 3: card->setCode(value.toString()); break;
    case 4: card->setVendorId(value.toInt()); break;
    case 5: card->setSubjectId(value.toInt()); break;
    case 6: card->setValidFrom(value.toDateTime()); break;
    case 7: card->setValidUntil(value.toDateTime()); break;
    default: break;
    }
    return true;
}
