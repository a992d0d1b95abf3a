#pragma once

#include "db/synctabletemplate.h"
#include "trade/cards/card.h"

#include <QJsonArray>
#include <QMap>

/// Every card of the installation, loaded once from table "card", with a map from card key
/// (`Card::uid`) to card so that a reader turns a freshly read code into a card without a
/// query. Cards a reader meets for the first time are added at the top with temporary
/// negative ids (-1, -2, ...), which never reach the table: a saved card takes the id the
/// database gives it. The server's cards are merged in by id (`loadJson`). A reader on a
/// noisy line reads ever new codes, so at most `newCardLimit` of these never saved cards are
/// kept: past it the oldest one that is out of range and has no holder goes, with one
/// warning for the run.
///
/// Edits (`setData`, the card setters) do not move a card to its new key: `findCard`
/// finds it under the old key until `rebuildCodeMap`. One per process (`instance()`),
/// made on first use and living on the GUI thread until the program ends.
class CardModel : public SyncTableTemplate<Card>
{
    Q_OBJECT

public:
    static CardModel *instance();
    explicit CardModel(QObject *parent = nullptr);

    void load();
    /// The card under the key type, ":" and code (letter case matters); null when none.
    Card *findCard(const QString &code, const QString &type) const;
    /// Takes the card in at row 0 (`top`) or at the end; an id-less card gets the next
    /// temporary id. Nothing is saved.
    void add(Card *card, bool top);
    /// A held card that was saved under `previousId` (a temporary one) and got its real id
    /// from the database is kept under that id from now on.
    void keepSavedId(Card *card, int previousId);

    // The template's own ways of letting rows go, with the keys of the cards that went
    // taken out of the key map, so that no lookup meets a freed card.
    void removeId(int id);
    bool deleteId(int id);
    void deleteAll();
    void clear() override;

    /// The default of `newCardLimit`: far more cards than an operator registers at once.
    static constexpr int kNewCardLimit = 1000;
    int newCardLimit() const { return m_newCardLimit; }
    /// 0 or less restores the default.
    void setNewCardLimit(int limit);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    static CardModel *one;
    /// Card key to card; one card per key, the last one written wins.
    QMap<QString, Card *> codeMap;
    /// The last temporary id handed out; never goes back up.
    int tempId = 0;

public slots:
    /// Merges the server's cards by id (`replace`: the array is the whole table) and
    /// rebuilds the key map. A whole table without a single card (empty or broken) is
    /// refused with a warning: it never deletes every card.
    void loadJson(QJsonArray array, bool replace);
    void rebuildCodeMap();
    /// Takes the card out of the model, not out of the database.
    void remove(Card *card);

private:
    static bool holdsACard(const QJsonArray &array);
    /// Takes out the keys of `card` when it is no row any more.
    void forgetIfGone(const Record *card);
    /// Lets the oldest never saved cards go until at most `newCardLimit` are left.
    /// Lets the oldest new cards go down to the limit; never `keep`, the card being added,
    /// which its caller goes on using.
    void dropOldNewCards(const Card *keep = nullptr);

    /// The temporary ids handed out, oldest first; ids of cards gone or saved are skipped.
    QList<int> m_newCards;
    int m_newCardLimit = kNewCardLimit;
    bool m_newCardsDropped = false;
};
