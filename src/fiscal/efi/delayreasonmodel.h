#pragma once

#include <QAbstractTableModel>

/// The reasons the tax service accepts for a document fiscalised late: the cashier picks
/// one by its text; its code goes into the fiscal record and on to the service.
class DelayReasonModel : public QAbstractTableModel
{
public:
    explicit DelayReasonModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    /// Edit role: the code; display role: the text; decoration role: the icon.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
