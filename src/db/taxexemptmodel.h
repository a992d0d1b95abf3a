#pragma once

#include "db/synctabletemplate.h"
#include "db/taxexempt.h"

/// The process-wide model of the tax exemption reasons, loaded once from table
/// "tax_exempt" and afterwards changed only by the server's "tax_exempt" arrays. One
/// column: the name to show, the code under the decoration role and the id under the
/// edit role, as the selection dialog reads them. Lives on the GUI thread and is never
/// destroyed.
class TaxExemptModel : public SyncTableTemplate<TaxExempt>
{
    Q_OBJECT

public:
    static TaxExemptModel *instance();
    explicit TaxExemptModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();
    /// Merges the server's rows; `replace` deletes the reasons `data` lacks.
    void update(QJsonArray data, bool replace) override;

    static TaxExemptModel *one;
};
