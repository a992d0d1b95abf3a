/*
 * Keeps table "file" in memory as `File` records: `instance()` hands the shared model to a
 * callback that reads the table, and `loadJson` merges later server rows into it.
 */
#include "trade/catalogue/filemodel.h"

FileModel *FileModel::one = nullptr;

FileModel::FileModel(QObject *parent)
    : RecordStoreTemplate<File>(parent)
{
    setObjectName(QStringLiteral("FileModel"));
}

FileModel::~FileModel() = default;

FileModel *FileModel::instance()
{
    return SyncTable::singleton(one, [](FileModel *model) { model->loadTable(); });
}

void FileModel::loadTable()
{
    loadRows(QStringLiteral("SELECT * FROM file"), "Učitavanje fajlova... ", "Greska ucitavanja fajlova iz baze");
}

void FileModel::loadJson(QJsonArray array, bool replace)
{
    mergeJson(array, replace);
}
