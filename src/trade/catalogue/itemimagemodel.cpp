/*
 * Loads the picture rows once into a process-wide store and merges later server rows into it. The
 * file store is brought up before the first read, because a picture finds its path and time stamp
 * through it.
 */
#include "trade/catalogue/itemimagemodel.h"

#include "trade/catalogue/filemodel.h"

ItemImageModel *ItemImageModel::one = nullptr;

ItemImageModel::ItemImageModel(QObject *parent)
    : RecordStoreTemplate<ItemImage>(parent)
{
    setObjectName(QStringLiteral("ItemImageModel"));
}

ItemImageModel::~ItemImageModel() = default;

ItemImageModel *ItemImageModel::instance()
{
    return SyncTable::singleton(one, [](ItemImageModel *model) { model->loadTable(); });
}

void ItemImageModel::loadTable()
{
    // Pictures are looked up through their files: those come first.
    FileModel::instance();
    loadRows(QStringLiteral("SELECT * FROM item_image"), "Učitavanje slika artikala... ",
             "Greska ucitavanja slika artikala iz baze");
}

void ItemImageModel::loadJson(QJsonArray array, bool replace)
{
    mergeJson(array, replace);
}
