#pragma once

#include <QAbstractListModel>

/// The kinds of payment by fiscal payment type (row r is type r): a caption and an icon
/// each. Lists the five kinds fiscal printers know (cash, credit, cheque, card, deferred
/// transfer); the voucher and company-card captions answer only an index made by hand.
class PaymentsModel : public QAbstractListModel
{
public:
    PaymentsModel();

    /// The shared instance, made on first use and kept.
    static PaymentsModel *instance();
    static QString caption(int fiscalType);
    static QString iconPath(int fiscalType);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
