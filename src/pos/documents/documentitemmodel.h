#pragma once

#include "db/synctabletemplate.h"
#include "pos/documents/documentitem.h"

/// The lines of one document in document order, owned by the document as its Qt child.
/// So far it holds the lines and sums their totals; the documents work adds the line
/// table's columns, merging and loading. GUI thread only.
class DocumentItemModel : public SyncTableTemplate<DocumentItem>
{
    Q_OBJECT
    Q_PROPERTY(double total READ total NOTIFY totalChanged)

public:
    explicit DocumentItemModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Sum of the line totals, in row order.
    double total() const;

signals:
    void totalChanged();
};
