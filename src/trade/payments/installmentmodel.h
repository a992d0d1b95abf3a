#pragma once

#include "db/synctabletemplate.h"
#include "trade/payments/installment.h"

/// The installment plan of one document, saved with the document; never merged from the
/// server. Its cells are shown, not selected or edited. Owned by its document, on the
/// document's thread.
class InstallmentModel : public SyncTableTemplate<Installment>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)

public:
    explicit InstallmentModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// The stored instalments of document `documentId`, in id order.
    void load(int documentId);
    /// The amounts added up, unrounded.
    double total() const;
    int documentId() const { return m_documentId; }
    /// Turns every row into a new one without document, for a copy of the document.
    void dbDetach();

signals:
    void documentIdChanged(int documentId);

public slots:
    double sum() const { return total(); }
    /// Writes the id into every row; signals only a change.
    void setDocumentId(int documentId);

private:
    int m_documentId = 0;
};
