#pragma once

#include <QModelIndex>
#include <QWidget>

class Item;
class ItemModel;
class Ui_CollectionPickerForm;

/// A touch widget for choosing an item by browsing the collection tree: the collections on
/// the left, the items of the chosen one as large icons on the right. A tap on an item
/// emits `itemSelected`; the item belongs to the item model, receivers do not own it.
/// Created by configuration; GUI thread only.
class CollectionPickerForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit CollectionPickerForm(QWidget *parent = nullptr);
    ~CollectionPickerForm() override;

    /// The items of the chosen collection, as the list shows them.
    ItemModel *itemsModel() const { return m_items; }

signals:
    void itemSelected(Item *item);

public slots:
    /// Shows the POS engine's collection model in the tree; the list stays on the items
    /// model, emptied.
    void resetModel();
    /// Lists the items (status 1) placed directly in the collection of `index`, by id.
    void selectCollection(const QModelIndex &index);
    /// Emits `itemSelected` when the item at `index` is the one remembered from the last
    /// call, then remembers it.
    void selectItem(const QModelIndex &index);

private:
    Ui_CollectionPickerForm *ui;
    ItemModel *m_items = nullptr;
    Item *m_remembered = nullptr;
};
