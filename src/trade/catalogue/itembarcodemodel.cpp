/*
 * Keeps the barcode table in memory and turns scanned text into an item id. The first call of
 * `instance` loads the table and then starts following edits to it. Searches go through the field
 * index, while the table columns join each row to its item in `ItemModel` at the moment they are
 * read, so no item data is copied here.
 */
#include "trade/catalogue/itembarcodemodel.h"

#include "trade/catalogue/itemmodel.h"

ItemBarcodeModel *ItemBarcodeModel::one = nullptr;

ItemBarcodeModel::ItemBarcodeModel(QObject *parent)
    : SyncTableTemplate<ItemBarcode>(parent)
{
    setObjectName(QStringLiteral("ItemBarcodeModel"));
    m_barcodeIndex = new RecordFieldIndex(this, rows, QStringLiteral("barcode"), ItemBarcode::keyEdits, false);
}

ItemBarcodeModel::~ItemBarcodeModel() = default;

ItemBarcodeModel *ItemBarcodeModel::instance()
{
    return SyncTable::singleton(one, [](ItemBarcodeModel *model) {
        model->load();
        model->followEdits(QStringLiteral("item_barcode"));
    });
}

void ItemBarcodeModel::load()
{
    QList<ItemBarcode *> barcodes;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM item_barcode"), "Učitavanje barkodova...",
                              "Greska ucitavanja barkodova iz baze", barcodes))
        return;
    setMap(byId(barcodes));
}

ItemBarcode *ItemBarcodeModel::findBarcode(const QString &barcode)
{
    // The database compares without letter case; a scan matches only exactly.
    return static_cast<ItemBarcode *>(m_barcodeIndex->find(barcode));
}

int ItemBarcodeModel::findItemId(QString barcode)
{
    const ItemBarcode *row = findBarcode(barcode);
    // A row whose item_id is null also gives 0, so 0 means "no item to sell", not strictly
    // "unknown barcode".
    return row ? row->value(QStringLiteral("item_id")).toInt() : 0;
}

int ItemBarcodeModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant ItemBarcodeModel::data(const QModelIndex &index, int role) const
{
    const ItemBarcode *barcode = at(index.row());
    if (!barcode || role != Qt::DisplayRole)
        return QVariant();
    const Item *item = nullptr;
    // Only columns 2 and 3 show item data. The first two are served without touching `ItemModel`,
    // whose first use loads the item table.
    if (index.column() >= 2) {
        const int itemId = barcode->value(QStringLiteral("item_id")).toInt();
        item = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    }
    switch (index.column()) {
    case 0:
        return barcode->id();
    case 1:
        return barcode->value(QStringLiteral("barcode"));
    case 2:
        return item ? item->name() : tr("No item found for barcode ");
    case 3:
        return item ? QVariant(item->price()) : QVariant();
    default:
        return QVariant();
    }
}

QVariant ItemBarcodeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The texts are only marked for translation here; `tr` below translates them at each call, so
    // the static array holds no translated text. Their order must follow the columns in `data`.
    static const char *const headers[] = { QT_TR_NOOP("id"), QT_TR_NOOP("barkod"), QT_TR_NOOP("artikal"),
                                           QT_TR_NOOP("cijena") };
    if (section < 0 || section >= int(std::size(headers)))
        return QVariant();
    return tr(headers[section]);
}

void ItemBarcodeModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update";
    mergeMap(jsonRecords(array), replace);
}
