#pragma once

#include "db/schemasteps.h"
#include "db/synctabletemplate.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/recordfieldindex.h"

class QSqlDatabase;

/// The items of the catalogue (rows of table "item" that are no collections) as a table
/// model of twelve columns. The process-wide one (`instance`) is what the whole system
/// finds items in by id and holds the counter of fiscal article numbers; components may
/// make their own, unloaded, and fill them themselves. Lives on the GUI thread.
class ItemModel : public SyncTableTemplate<Item>
{
    Q_OBJECT

public:
    explicit ItemModel(QObject *parent = nullptr);
    ~ItemModel() override;

    static ItemModel *instance();
    static ItemModel *one;

    /// Reads the items and the highest fiscal article number in use.
    void loadTable();
    /// The next fiscal article number: above every number stored and every one this model
    /// drew. Another register on the same database may draw the same one at the same
    /// moment; the unique index lets only one of them store it (`claimFiscalId`).
    int nextFiscalId();
    void resetFiscalId();

    /// What `claimFiscalId` found.
    enum class Claim { Stored, Taken, Failed };
    /// Writes `number` as item `itemId`'s fiscal article number, only where the row has
    /// none yet. `Stored`: the row holds a number now, in `*held` (`number`, or the one
    /// another register stored first); `Taken`: another item holds `number`; `Failed`:
    /// the write failed or the row is missing, the reason in `*error`.
    static Claim claimFiscalId(int itemId, int number, int *held, QString *error);
    /// Makes fiscal article numbers unique in an existing database, once, at start (a
    /// start-up schema step, `SchemaSteps`): "no number" becomes NULL, of items sharing a
    /// number the lowest id keeps it and the others lose theirs (they draw a new one at
    /// their next sale, and one warning lists them), then the unique index is made.
    static SchemaSteps::Outcome ensureUniqueFiscalIds(const QSqlDatabase &db);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The first item in model order whose "code" or "part_number" (`field`) equals
    /// `text`, through an index; other fields are searched row by row. Null when none.
    Item *findFirst(const QString &field, const QString &text);

    /// The last fiscal article number handed out.
    int lastFiscalId = 1;

public slots:
    /// Merges server rows as they come; `replace` deletes the held items `array` lacks.
    void loadJson(QJsonArray array, bool replace);

protected:
    /// Collections are no items: an item edited into one leaves the model.
    QString editedRowSelect(int id) const override;

private:
    QVariant decoration(const Item *item) const;

    RecordFieldIndex *m_codeIndex = nullptr;
    RecordFieldIndex *m_partNumberIndex = nullptr;
};
