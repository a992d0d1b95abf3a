#pragma once

#include <QSortFilterProxyModel>

class DiscountModel;

/// The discount definitions the discount dialog offers: those valid today that are bound
/// to an item or a collection in the model's filter, and the active ones bound to
/// neither. Unsorted, in the model's order. A child of its model.
class DiscountModelFiltered : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DiscountModelFiltered(DiscountModel *model);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DiscountModel *m_model;
};
