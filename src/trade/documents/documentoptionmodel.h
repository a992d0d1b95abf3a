#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/documentoption.h"

/// Every return and correction reason of table `document_option`, in id order, offered
/// as a pick list for any document: loaded once, afterwards changed only by the server's
/// rows through `loadJson`. Cells look editable but take no edit. One per process
/// (`instance()`), on the GUI thread; a merge called from another thread runs
/// on the model's thread while the caller waits.
class DocumentOptionModel : public SyncTableTemplate<DocumentOption>
{
    Q_OBJECT

public:
    static DocumentOptionModel *instance();
    explicit DocumentOptionModel(QObject *parent = nullptr);
    ~DocumentOptionModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void loadTable();

    static DocumentOptionModel *one;

public slots:
    /// Merges the server's rows; `replace` deletes the reasons `array` lacks.
    void loadJson(QJsonArray array, bool replace);
};
