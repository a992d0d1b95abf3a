#pragma once

#include "db/synctabletemplate.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/paymenttype.h"

#include <QDateTime>

/// The payments of one document, as the payment tab shows them: a new cash payment is
/// added into the document's cash row, anything else becomes a row of its own. Gives the
/// sums and tests the document and the POS engine ask of its payments. Owned by its
/// document (its Qt parent and owner record), on the document's thread.
class DocumentPaymentModel : public SyncTableTemplate<DocumentPayment>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)

public:
    explicit DocumentPaymentModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The payments of document `documentId` whose payment type exists.
    void load(int documentId);
    int documentId() const { return m_documentId; }
    double price() const;
    double received() const;
    /// The latest due date of the payments, never earlier than now.
    QDateTime dueDate() const;
    /// A payment whose stored fiscal type is `fiscalType`.
    bool contains(PaymentType::FiscalType fiscalType) const;
    bool hasGuarantor() const;
    /// Turns every payment into a new one without document, for a copy of the document.
    void dbDetach();

signals:
    void documentIdChanged(int documentId);

public slots:
    /// Writes the id into every payment; signals only a change.
    void setDocumentId(int documentId);
    /// The prices of the payments whose type has the flag `requirement` set.
    double requirementSum(QString requirement);
    /// Takes `dp` over: added into the cash row (and deleted) or appended.
    void merge(DocumentPayment *dp);
    /// The payments of the documents linked under `layer` to `document_id`, summed per
    /// terminal, type and reference, without ids.
    void loadRelated(int document_id, QString layer);

private:
    int m_documentId = 0;
};
