/*
 * Holds the catalogue's items, finds them by field, shows them as a table and manages their fiscal
 * article numbers. A number goes through two steps: `nextFiscalId` draws one above the stored
 * maximum and its own counter, then `claimFiscalId` writes it to the row. Two registers may draw
 * the same number, so the claim relies on the unique index that `ensureUniqueFiscalIds` makes at
 * start. Loading, single-row rereads and server merges all feed the same rows, which the two field
 * indexes search.
 */
#include "trade/catalogue/itemmodel.h"

#include "db/schemaindex.h"
#include "db/sqlwrite.h"
#include "trade/catalogue/selectrecords.h"

#include <QIcon>
#include <QPixmap>
#include <QSqlError>
#include <QStringList>

namespace {
const char *const kFiscalIdIndex = "item__fiscal_id";

bool fiscalIdIndexExists(const QSqlDatabase &db)
{
    // Only asked whether it is there: it is made unique, which a schema index is not.
    const QString name = QLatin1String(kFiscalIdIndex);
    // The index counts as present only when the lookup also says its answer is known; otherwise
    // `ensureUniqueFiscalIds` goes on with its work.
    bool known = false;
    return SchemaIndex(name, QStringLiteral("item"), QString(), QString()).exists(db, &known) && known;
}
} // namespace

ItemModel *ItemModel::one = nullptr;

ItemModel::ItemModel(QObject *parent)
    : SyncTableTemplate<Item>(parent)
{
    setObjectName(QStringLiteral("ItemModel"));
    // The last argument keeps items with a null field out of the index. Both indexes watch the
    // same counter, so an edit counted there makes each of them rebuild at its next search.
    m_codeIndex = new RecordFieldIndex(this, rows, QStringLiteral("code"), Item::keyEdits, true);
    m_partNumberIndex = new RecordFieldIndex(this, rows, QStringLiteral("part_number"), Item::keyEdits, true);
}

Item *ItemModel::findFirst(const QString &field, const QString &text)
{
    if (field == QLatin1String("code"))
        return static_cast<Item *>(m_codeIndex->find(text));
    if (field == QLatin1String("part_number"))
        return static_cast<Item *>(m_partNumberIndex->find(text));
    return findUnique(field, text);
}

ItemModel::~ItemModel()
{
    // The field indexes are children of this model and still exist here; `QObject` deletes
    // children only in its own destructor, later.
    clear();
}

ItemModel *ItemModel::instance()
{
    return SyncTable::singleton(one, [](ItemModel *model) {
        model->loadTable();
        model->followEdits(QStringLiteral("item"));
    });
}

void ItemModel::loadTable()
{
    // A plain read of the MySQL SET gives its member names, which read as 0: the number
    // comes last and wins.
    QList<Item *> items;
    int reported = -1;
    // A SET is stored as bits, so `flags+0` gives 5 when its first and third members are set (1 +
    // 4).
    if (!Catalogue::selectRecords(QStringLiteral("SELECT *, flags+0 as flags FROM item where type_id <> 0"), items,
                                  reported)) {
        qCritical() << objectName() << "Greska ucitavanja artikala iz baze";
        return;
    }
    qDebug() << objectName() << "Učitavanje artikala... " << reported;
    setMap(byId(items));

    // Collections count too: a number once given to any row is never given again.
    SqlQuery query(Baza::instance()->threadConnection());
    // With no number stored yet, MAX gives NULL, which reads as 0, and the first number drawn is
    // 1.
    if (query.exec(QStringLiteral("SELECT MAX(fiscal_id) FROM item")) && query.next()) {
        lastFiscalId = query.value(0).toInt();
        qDebug() << objectName() << "Max fiscal id" << lastFiscalId;
    }
}

int ItemModel::nextFiscalId()
{
    // Read at every draw: a merge may have brought higher numbers the server gave other
    // items since the load, and a number must never be handed out twice.
    SqlQuery query(Baza::instance()->threadConnection());
    // With the counter at 41 and 57 stored, the draw gives 58. With the counter at 60 it gives 61,
    // since 58 to 60 were drawn already though not stored. When the query fails, the counter alone
    // decides, and the unique index has to stop a number another register has stored.
    if (query.exec(QStringLiteral("SELECT MAX(fiscal_id) FROM item")) && query.next())
        lastFiscalId = qMax(lastFiscalId, query.value(0).toInt());
    else
        qCritical() << objectName() << "Greska citanja najveceg fiskalnog id" << query.lastError().text();
    return ++lastFiscalId;
}

void ItemModel::resetFiscalId()
{
    // Only the counter in memory goes back. The next draw still lifts it over the stored maximum:
    // with 57 in the table it gives 58.
    lastFiscalId = 1;
}

ItemModel::Claim ItemModel::claimFiscalId(int itemId, int number, int *held, QString *error)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    // A copy of the row read before another register numbered it must not overwrite that
    // number: only a row without one takes it.
    SqlQuery write(db);
    // The condition stands in the UPDATE itself, so no other register can number the row between a
    // check and the write.
    write.prepare(QStringLiteral("UPDATE item SET fiscal_id = ? WHERE id = ? AND (fiscal_id IS NULL OR fiscal_id = 0)"));
    write.addBindValue(number);
    write.addBindValue(itemId);
    if (!write.exec()) {
        *error = write.lastError().text();
        // A clash on the unique index is told apart from other errors because it can be cured by
        // drawing another number. `*error` is filled in both cases, `*held` in neither.
        return SqlWrite::isDuplicateKey(*error, QStringLiteral("item"), QStringLiteral("fiscal_id"),
                                        QLatin1String(kFiscalIdIndex))
            ? Claim::Taken
            : Claim::Failed;
    }
    // No changed row means that the item has a number already or does not exist; the SELECT below
    // tells which.
    if (write.numRowsAffected() > 0) {
        *held = number;
        return Claim::Stored;
    }
    SqlQuery read(db);
    read.prepare(QStringLiteral("SELECT fiscal_id FROM item WHERE id = ?"));
    read.addBindValue(itemId);
    if (!read.exec()) {
        *error = read.lastError().text();
        return Claim::Failed;
    }
    // If this register brought 58 but another stored 57 first, `*held` becomes 57 and the result
    // is still `Stored`. The caller must therefore go on with `*held`, not with the number it
    // drew.
    if (read.next() && read.value(0).toInt() != 0) {
        *held = read.value(0).toInt();
        return Claim::Stored;
    }
    *error = QStringLiteral("artikal ne postoji u bazi");
    return Claim::Failed;
}

SchemaSteps::Outcome ItemModel::ensureUniqueFiscalIds(const QSqlDatabase &db)
{
    // The index can only exist once the numbers are unique, so finding it makes the whole clean-up
    // unnecessary at later starts.
    if (fiscalIdIndexExists(db))
        return SchemaSteps::Outcome::done();
    SqlQuery query(db);
    // NULL is "no number" and may repeat; 0 may not, under the index.
    if (!query.exec(QStringLiteral("UPDATE item SET fiscal_id = NULL WHERE fiscal_id = 0")))
        return SchemaSteps::Outcome::failed(QStringLiteral("fiskalni id artikala nisu pripremljeni: ")
                                            + query.lastError().text());
    // Rows without a number are left out, as NULL never matches IN. The loop below depends on the
    // order: equal numbers must be adjacent, with the lowest id first.
    if (!query.exec(QStringLiteral("SELECT id, fiscal_id FROM item WHERE fiscal_id IN (SELECT fiscal_id FROM item "
                                   "GROUP BY fiscal_id HAVING COUNT(*) > 1) ORDER BY fiscal_id, id")))
        return SchemaSteps::Outcome::failed(QStringLiteral("fiskalni id artikala nisu pripremljeni: ")
                                            + query.lastError().text());
    QList<int> losing;
    QStringList listed;
    // The first row never equals this start value, since each 0 was turned into NULL above.
    int previous = 0;
    while (query.next()) {
        const int number = query.value(1).toInt();
        // For the rows (id, number) 3, 57; 8, 57; 9, 57; 4, 60; 5, 60 the items 3 and 4 keep their
        // numbers, while 8, 9 and 5 lose theirs.
        if (number == previous) {
            losing << query.value(0).toInt();
            listed << QStringLiteral("%1 (%2)").arg(query.value(0).toInt()).arg(number);
        }
        previous = number;
    }
    // The numbers must be released before the index is made, because CREATE UNIQUE INDEX fails
    // while duplicates remain.
    SqlQuery release(db);
    release.prepare(QStringLiteral("UPDATE item SET fiscal_id = NULL WHERE id = ?"));
    for (int id : qAsConst(losing)) {
        release.addBindValue(id);
        if (!release.exec())
            return SchemaSteps::Outcome::failed(
                QStringLiteral("fiskalni id artikla %1 nije oslobodjen: %2").arg(id).arg(release.lastError().text()));
    }
    // The operator learns which items lose their number, apart from the step's own line.
    if (!listed.isEmpty())
        qWarning() << "Artikli sa fiskalnim id koji vec ima artikal manjeg id dobijaju novi pri sljedecoj prodaji:"
                   << listed.join(QStringLiteral(", "));
    if (query.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON item (fiscal_id)").arg(QLatin1String(kFiscalIdIndex))))
        return SchemaSteps::Outcome::made(
            QStringLiteral("napravljen jedinstveni indeks %1 nad tabelom item").arg(QLatin1String(kFiscalIdIndex)));
    // A second till starting on the same server may have made it meanwhile.
    if (fiscalIdIndexExists(db))
        return SchemaSteps::Outcome::done();
    // The check above does not use `query`, so its last error is still that of CREATE.
    return SchemaSteps::Outcome::failed(QStringLiteral("jedinstveni indeks fiskalnih id artikala nije napravljen: ")
                                        + query.lastError().text());
}

int ItemModel::columnCount(const QModelIndex &) const
{
    return 12;
}

QVariant ItemModel::data(const QModelIndex &index, int role) const
{
    Item *item = at(index.row());
    if (!item)
        return QVariant();
    auto stored = [item](const char *key) { return item->value(QLatin1String(key)); };
    // Two fixed decimals, so 2.5 shows as 2.50; column 7 gives the stored value instead.
    const QString price = QString::number(item->price(), 'f', 2);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return item->fiscalName() + QStringLiteral("\r\n") + price;
        case 1:
            return item->id();
        case 2:
            return item->name();
        case 3:
            return stored("code");
        case 4:
            return stored("part_number");
        case 5:
            return stored("tax_id");
        case 6:
            return stored("measure");
        case 7:
            return stored("price");
        case 8:
            return stored("icon");
        case 9:
            return stored("version");
        case 10:
            // Showing the number hands one out, as a sale would.
            return item->fiscalId();
        case 11:
            return stored("fiscal_name");
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        return index.column() == 0 ? decoration(item) : QVariant();
    case Qt::ToolTipRole:
        return QStringLiteral("<img src='") + item->imagePath() + QStringLiteral("'><br/>") + item->name()
            + QStringLiteral("<br/>") + price + QStringLiteral("<br/>") + item->description();
    // The picture is loaded at each request to learn its size. Without one the invalid value
    // leaves the size to the view.
    case Qt::SizeHintRole: {
        const QString path = item->imagePath();
        return path.isEmpty() ? QVariant() : QVariant(QPixmap(path).size());
    }
    default:
        return QVariant();
    }
}

// Picks the first that applies: the item's picture, the file in "icon", the discount icon, the
// general icon. A picture returns at once, so greying for a missing price touches only the other
// three.
QVariant ItemModel::decoration(const Item *item) const
{
    const QString path = item->imagePath();
    if (!path.isEmpty())
        return QIcon(QPixmap(path));
    const QVariant iconFile = item->value(QStringLiteral("icon"));
    QIcon icon;
    if (iconFile.isValid() && !iconFile.toString().isEmpty())
        icon = QIcon(iconFile.toString());
    else if (item->value(QStringLiteral("discount_id")).toInt() != 0)
        icon = QIcon(QStringLiteral(":/RES/DiscountItem.png"));
    else
        icon = QIcon(QStringLiteral(":/RES/Item.png"));
    // Items without a price show greyed.
    if (item->value(QStringLiteral("price")).toDouble() <= 0) {
        // An icon that reports no sizes has nothing to grey and stays as it is. Otherwise the
        // disabled look of the first size becomes the normal look of a new icon, and the item
        // itself stays enabled.
        const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        if (!sizes.isEmpty())
            icon = QIcon(icon.pixmap(sizes.first(), QIcon::Disabled, QIcon::Off));
    }
    return icon;
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The entries follow the column order of `data`, so a new column needs changes here, there and
    // in `columnCount`. The texts are UTF-8 bytes, hence `fromUtf8` below.
    static const char *const headers[] = { "opis",   "id",     "naziv", "šifra",   "kataloški\nbroj", "poreska\ngrupa",
                                           "mjera",  "cijena", "ikona", "verzija", "fiskalni\nid",    "fiskalni\naziv" };
    if (section < 0 || section >= int(std::size(headers)))
        return QVariant();
    return QString::fromUtf8(headers[section]);
}

QString ItemModel::editedRowSelect(int id) const
{
    // Columns and filter must match the query in `loadTable`; without `flags+0` an edited item
    // would get the member names in place of the number.
    return QStringLiteral("SELECT *, flags+0 as flags FROM item WHERE type_id <> 0 AND id = %1").arg(id);
}

void ItemModel::loadJson(QJsonArray array, bool replace)
{
    QMap<int, Record *> incoming = jsonRecords(array);
    // "No number" is NULL in the table, which numbers must not repeat in.
    for (Record *row : qAsConst(incoming)) {
        // Only rows that carry the field are changed, so a row sent without it is not given one
        // here. This has to happen before the merge takes the records over.
        if (row->contains(QStringLiteral("fiscal_id")) && row->value(QStringLiteral("fiscal_id")).toInt() == 0)
            static_cast<Item *>(row)->setFiscalId(0);
    }
    mergeMap(incoming, replace);
}
