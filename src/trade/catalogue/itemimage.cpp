/*
 * Gives access to the fields of one picture row and resolves its file and item. Both are looked up
 * by id in the process-wide models at each call rather than kept as pointers, so a file row that
 * arrives later is found without any change here.
 */
#include "trade/catalogue/itemimage.h"

#include "trade/catalogue/filemodel.h"
#include "trade/catalogue/itemmodel.h"

#include <QDebug>

ItemImage::ItemImage()
{
    table = QStringLiteral("item_image");
}

ItemImage::~ItemImage() = default;

namespace {
QVariant idOrNull(int id)
{
    // The null keeps the type int; 0 is thus stored as "none" and not as a reference to a row 0.
    return id == 0 ? QVariant(QVariant::Int) : QVariant(id);
}
} // namespace

QString ItemImage::name() const
{
    if (const File *stored = file())
        return stored->name();
    if (const Record *item = ItemModel::instance()->map.value(itemId()))
        return item->name();
    return QString();
}

int ItemImage::itemId() const
{
    return value(QStringLiteral("item_id")).toInt();
}

int ItemImage::fileId() const
{
    const int id = value(QStringLiteral("file_id")).toInt();
    // A null file_id reads as 0: row 57 without one uses file 57, with file_id 12 it uses file 12.
    return id != 0 ? id : this->id();
}

int ItemImage::sort() const
{
    return value(QStringLiteral("sort")).toInt();
}

void ItemImage::setItemId(int id)
{
    insert(QStringLiteral("item_id"), idOrNull(id));
}

void ItemImage::setFileId(int id)
{
    insert(QStringLiteral("file_id"), idOrNull(id));
}

void ItemImage::setSort(int sort)
{
    insert(QStringLiteral("sort"), idOrNull(sort));
}

void ItemImage::setFile(File *file)
{
    setFileId(file ? file->id() : 0);
}

File *ItemImage::file() const
{
    return static_cast<File *>(FileModel::instance()->map.value(fileId()));
}

QString ItemImage::filePath() const
{
    const File *stored = file();
    return stored ? stored->path() : QString();
}

bool ItemImage::isUpdated() const
{
    const File *stored = file();
    // The division drops the milliseconds: 1700000000999 gives 1700000000 and matches that
    // version. Only equality counts, so a newer local file is not up to date either.
    return stored && stored->modified().toMSecsSinceEpoch() / 1000 == version();
}

QDebug operator<<(QDebug debug, const ItemImage &image)
{
    debug.nospace() << "ItemImage: " << image.id() << " - " << image.itemId() << " - " << image.fileId();
    return debug;
}
