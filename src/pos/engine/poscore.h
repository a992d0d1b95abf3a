#pragma once

#include "core/object.h"
#include "pos/documents/documentfactory.h"

class CollectionGraphModel;
class CollectionItemModel;
class CollectionModel;
class ItemBarcodeModel;
class ItemGraphModel;
class ItemImageModel;
class ItemModel;
class Subject;
class TaxModel;

/// The point-of-sale engine: holds the process-wide catalogue models for the running
/// system, owns the one model of links between collections, from which the collection
/// tree is built, saves new partners for the partner dialogs and, as the document factory,
/// gives every new document its defaults. With `requireStock` on, a stock-lowering line
/// may not take more than its stock lot holds. So far only that much; the engine's
/// documents, sales and synchronisation grow here. The first engine made is `instance()`
/// and the document factory. Lives on the GUI thread.
class PosCore : public Object, public DocumentFactory
{
    Q_OBJECT
    Q_PROPERTY(bool requireStock READ requireStock WRITE setRequireStock NOTIFY requireStockChanged)

public:
    Q_INVOKABLE explicit PosCore(QObject *parent = nullptr);
    ~PosCore() override;

    /// The first engine constructed, null before any (and again once it is gone).
    static PosCore *instance();

    /// The engine's own links between collections; never null.
    CollectionGraphModel *collectionGraphModel() const { return m_collectionGraphModel; }
    TaxModel *taxModel() const { return m_taxModel; }
    CollectionModel *collectionModel() const { return m_collectionModel; }
    ItemModel *itemModel() const { return m_itemModel; }
    ItemGraphModel *itemGraphModel() const { return m_itemGraphModel; }
    ItemBarcodeModel *itemBarcodeModel() const { return m_itemBarcodeModel; }
    ItemImageModel *itemImageModel() const { return m_itemImageModel; }
    CollectionItemModel *collectionItemModel() const { return m_collectionItemModel; }

    bool requireStock() const { return m_requireStock; }

    static PosCore *one;

signals:
    void requireStockChanged(bool requireStock);

public slots:
    /// Reloads the collection links and the collections, then rebuilds the collection tree.
    void load();
    /// Saves a new partner and adds it to the shared subject model, which then owns it;
    /// false, with the subject left to the caller, when it cannot be saved.
    virtual bool insertSubject(Subject *subject);
    void setRequireStock(bool requireStock);
    /// The first document type (its type, id and note), the issue date now, the current
    /// shift, the status "open" and the active mask.
    void initDocument(Document *document) override;

private:
    bool m_requireStock = false;
    TaxModel *m_taxModel = nullptr;
    CollectionModel *m_collectionModel = nullptr;
    CollectionGraphModel *m_collectionGraphModel = nullptr;
    ItemModel *m_itemModel = nullptr;
    ItemGraphModel *m_itemGraphModel = nullptr;
    ItemBarcodeModel *m_itemBarcodeModel = nullptr;
    ItemImageModel *m_itemImageModel = nullptr;
    CollectionItemModel *m_collectionItemModel = nullptr;
};
