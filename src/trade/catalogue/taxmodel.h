#pragma once

#include "db/synctabletemplate.h"
#include "trade/catalogue/tax.h"

/// The process-wide model of table "tax", loaded once on first use and afterwards changed
/// by server merges and by the printer's tax mapping. It also derives `fiscalMap`, the rate
/// of each fiscal group that fiscal printers are programmed with. Made without a parent on
/// the GUI thread, lives until the process ends.
class TaxModel : public SyncTableTemplate<Tax>
{
    Q_OBJECT

public:
    explicit TaxModel(QObject *parent = nullptr);
    ~TaxModel() override;

    static TaxModel *instance();
    static TaxModel *one;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    /// Fiscal group to rate in percent; empty while the taxes are not mapped.
    QMap<int, double> fiscalMap;

public slots:
    /// Merges server rows; a row that omits columns keeps the held values. Does not touch
    /// `fiscalMap`.
    void update(QJsonArray array, bool replace) override;
    /// Rebuilds `fiscalMap`; false, with an empty map, when one group carries two rates.
    bool generateFiscalMap();
};
