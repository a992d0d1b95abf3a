#pragma once

#include "synctables.h"
#include "trade/catalogue/collection.h"
#include "trade/catalogue/collectionitemmodel.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/filemodel.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"

#include <QJsonDocument>

/// The catalogue tables of the program's schema, empty, on a fresh test database that the
/// database manager points at; the process-wide catalogue models start unmade and are
/// dropped again afterwards, so each test loads its own rows. Declare it after the
/// `TestDatabase`, and a POS engine after it.
class CatalogueFixture : public BazaTestDatabase
{
public:
    explicit CatalogueFixture(const TestDatabase &db)
        : BazaTestDatabase(db)
    {
        m_ready = SyncTables::create({ QStringLiteral("tax"), QStringLiteral("item"), QStringLiteral("file"),
                                       QStringLiteral("item_image"), QStringLiteral("item_barcode"),
                                       QStringLiteral("item_graph") });
        dropModels();
    }
    ~CatalogueFixture() { dropModels(); }

    bool ready() const { return m_ready; }

    static void dropModels()
    {
        dropOne(CollectionModel::one);
        dropOne(CollectionItemModel::one);
        dropOne(ItemImageModel::one);
        dropOne(FileModel::one);
        dropOne(ItemBarcodeModel::one);
        dropOne(ItemGraphModel::one);
        dropOne(ItemModel::one);
        dropOne(TaxModel::one);
        Collection *root = Collection::instance();
        root->parentList.clear();
        root->childList.clear();
        root->itemList.clear();
    }

    static QJsonArray json(const QByteArray &text) { return QJsonDocument::fromJson(text).array(); }

    /// Items of the item model; `type` 0 makes a collection.
    static bool addItem(int id, const QString &name, double price = 1, int type = 1, int status = 1)
    {
        return exec(
            QStringLiteral("INSERT INTO item (id, name, price, type_id, status_id) VALUES (%1, '%2', %3, %4, %5)")
                .arg(id)
                .arg(name)
                .arg(price)
                .arg(type)
                .arg(status));
    }
    /// A row of table "item_graph".
    static bool link(int id, const QString &layer, int parent, int child, double weight)
    {
        return exec(QStringLiteral("INSERT INTO item_graph (id, layer, parent_id, child_id, weight) VALUES "
                                   "(%1, '%2', %3, %4, %5)")
                        .arg(id)
                        .arg(layer)
                        .arg(parent == 0 ? QStringLiteral("NULL") : QString::number(parent))
                        .arg(child)
                        .arg(weight));
    }

private:
    template <class M>
    static void dropOne(M *&model)
    {
        delete model;
        model = nullptr;
    }

    bool m_ready = false;
};

/// The process-wide catalogue models unmade while it lives, for a test whose database is made
/// otherwise (as an installation has it): each test loads its own rows.
struct UnmadeCatalogueModels
{
    UnmadeCatalogueModels() { CatalogueFixture::dropModels(); }
    ~UnmadeCatalogueModels() { CatalogueFixture::dropModels(); }
};
