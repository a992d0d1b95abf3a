#pragma once

#include "db/record.h"

class File;
class QDebug;

/// One picture of an item or collection (table "item_image"): the stored file that holds
/// it, its rank among the item's pictures and, in `version`, the file time stamp (whole
/// seconds since the epoch) the row expects. Held by `ItemImageModel` on the GUI thread.
class ItemImage : public Record
{
public:
    ItemImage();
    ~ItemImage() override;

    /// The file's name, else the item's name, else "".
    QString name() const override;

    int itemId() const;
    /// file_id, or the row's own id when file_id is null.
    int fileId() const;
    int sort() const;
    /// 0 stores NULL, as do the other two setters.
    void setItemId(int id);
    void setFileId(int id);
    void setSort(int sort);
    void setFile(File *file);

    /// The file row in `FileModel`, null when it is not there (yet).
    File *file() const;
    QString filePath() const;
    /// True when the local file carries the time stamp this row expects.
    bool isUpdated() const;
};

QDebug operator<<(QDebug debug, const ItemImage &image);
