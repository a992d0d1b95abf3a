#pragma once

#include "trade/catalogue/itemimage.h"
#include "trade/catalogue/recordstoretemplate.h"

/// The process-wide store of table "item_image", for the item views' pictures and the
/// synchroniser's choice of files to fetch. It has no columns. Made without a parent on
/// the GUI thread, loaded once (the file store first), lives until the process ends.
class ItemImageModel : public RecordStoreTemplate<ItemImage>
{
    Q_OBJECT

public:
    explicit ItemImageModel(QObject *parent = nullptr);
    ~ItemImageModel() override;

    static ItemImageModel *instance();
    static ItemImageModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void loadTable();

public slots:
    /// Merges server rows; `replace` deletes the held rows `array` lacks.
    void loadJson(QJsonArray array, bool replace);
};
