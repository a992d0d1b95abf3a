#pragma once

#include "db/synctabletemplate.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/recordfieldindex.h"

/// The process-wide model of table "item_barcode": which item a scanned code denotes. The
/// whole table is held; a scan is looked up exactly, through an index. Made without a parent
/// on the GUI thread, loaded once, lives until the process ends.
class ItemBarcodeModel : public SyncTableTemplate<ItemBarcode>
{
    Q_OBJECT

public:
    explicit ItemBarcodeModel(QObject *parent = nullptr);
    ~ItemBarcodeModel() override;

    static ItemBarcodeModel *instance();
    static ItemBarcodeModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// Merges server rows; `replace` deletes the held rows `array` lacks.
    void update(QJsonArray array, bool replace) override;

    /// The first row whose barcode equals `barcode` exactly, through an index; null when
    /// none does.
    ItemBarcode *findBarcode(const QString &barcode);

public slots:
    /// The item of the first row whose barcode equals `barcode` exactly; 0 when none does.
    int findItemId(QString barcode);

private:
    RecordFieldIndex *m_barcodeIndex = nullptr;
};
