#pragma once

#include "db/synctabletemplate.h"
#include "trade/catalogue/item.h"
#include "trade/documents/documentitem.h"

#include <QHash>
#include <QModelIndexList>

class Discount;

/// The lines of one document, in the seven columns of the sales screen's line table, with
/// the document's sums. A new line joins an equal line already there (`merge`); a
/// stock-lowering document checks that the stock lots cover its lines (`missingFlags`,
/// when the POS engine demands stock); discounts go to selected lines (`applyDiscount`).
/// Each document owns one as its Qt child; every change is announced with `dataChanged`
/// or a reset and `totalChanged`. Lines are found by article through an index, so joining
/// costs the same on a long document as on a short one. GUI thread only.
class DocumentItemModel : public SyncTableTemplate<DocumentItem>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)
    Q_PROPERTY(double total READ total NOTIFY totalChanged)

public:
    explicit DocumentItemModel(QObject *parent = nullptr);
    ~DocumentItemModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int documentId() const { return m_documentId; }
    double taxValue() const;
    /// The quantity all lines drawing on `di`'s stock lot need together.
    double requiredQuantity(DocumentItem *di) const;
    Item::Flags missingFlags(DocumentItem *di) const;

    /// `DocumentType::stock()` of the document's type, written by the document when it
    /// validates itself: -1 lowers stock (and turns the stock check on).
    int stockDirection = 0;

signals:
    void documentIdChanged(int documentId);
    void totalChanged();

public slots:
    /// The stored lines of document `documentId`, in id order.
    void loadTable(int documentId);
    /// The stored lines of the documents linked under `layer` to `document_id`.
    void loadRelated(int document_id, QString layer);
    void setDocumentId(int documentId);
    /// Every line and discount row becomes a new record without document.
    void dbDetach();

    double total() const;
    double taxBaseSum() const;
    double totalExempt() const;
    int warranties() const;
    Item::Flags missingFlags() const;
    void reloadStock();

    /// Takes `di` over: joined into an equal line (which leaves the table), or appended.
    void merge(DocumentItem *di);
    void addItemId(int itemId, double quantity);
    void addItemId(int itemId);
    void setItemPrice(double price, int row);
    void setItemTotal(double total, int row);
    void setItemQuantity(double quantity, int row);

    /// Gives `d` to the selected lines that accept it, a fixed amount shared out over them
    /// in whole cents; a null `d` takes their discounts off.
    void applyDiscount(Discount *d, QModelIndexList selected);
    /// Deletes the discount rows that take nothing off, on every line.
    void clearEmptyDiscounts();

private:
    void load(const std::function<bool(QList<DocumentItem *> &, QString &)> &select, int documentId);
    void markIndexStale() { m_indexStale = true; }
    /// The lines by article, in row order; rebuilt after changes the model did not make
    /// through `merge` or `addItemId`.
    const QHash<int, QList<DocumentItem *>> &byItem() const;
    void append(DocumentItem *di);
    void rowChanged(int row);

    int m_documentId = 0;
    mutable QHash<int, QList<DocumentItem *>> m_byItem;
    mutable bool m_indexStale = true;
};
