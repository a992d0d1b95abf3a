#pragma once

#include "fiscal/framework/receiptitem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class PickerButton;
class QGridLayout;
class QSignalMapper;
class QSplitter;
class Record;

/// A touch widget for choosing an item by tapping: large buttons for the collections of
/// the POS engine's collection tree above, buttons for the items of the collection tapped
/// last below. A tap on an item builds a receipt line of one piece straight from tables
/// `item` and `tax` and hands it on with `itemSelected`. Made by class name from the
/// configuration, which also connects `itemSelected`; GUI thread only.
///
/// Buttons are made one at a time with the event loop running in between, so a tap may
/// start a new load in the middle of one: every load stops at its next button once a newer
/// load of the same grid has started. Buttons are freed with `deleteLater`, so the button
/// whose press started a rebuild outlives its own signal.
class ItemPickerForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString buttonSize READ buttonSize WRITE setButtonSize NOTIFY buttonSizeChanged)
    Q_PROPERTY(QString sizes READ sizes WRITE setSizes NOTIFY sizesChanged)
    Q_PROPERTY(QString iconFolder READ iconFolder WRITE setIconFolder NOTIFY iconFolderChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)

public:
    Q_INVOKABLE explicit ItemPickerForm(QWidget *parent = nullptr);
    ~ItemPickerForm() override;

    QString buttonSize() const { return m_buttonSize; }
    QString sizes() const { return m_sizes; }
    QString iconFolder() const { return m_iconFolder; }
    int columns() const { return m_columns; }
    int buttonWidth() const { return m_buttonWidth; }
    int buttonHeight() const { return m_buttonHeight; }
    /// The collection whose items are shown; 0 for none.
    int currentCollection() const { return m_currentCollection; }

    /// The collection buttons (Home first) and the item buttons, in creation order.
    QList<PickerButton *> collectionButtons() const { return m_collectionButtons; }
    QList<PickerButton *> itemButtons() const { return m_itemButtons; }

    /// The button for a collection or item record: its picture, name and, for an item,
    /// its price.
    PickerButton *createButton(Record *record);
    /// The caption `createButton` gives a record.
    QString caption(const Record *record) const;

signals:
    void buttonSizeChanged(QString buttonSize);
    void sizesChanged(QString sizes);
    void iconFolderChanged(QString iconFolder);
    void columnsChanged(int columns);
    void itemSelected(ReceiptItem item);

public slots:
    void setButtonSize(QString buttonSize);
    void setSizes(QString sizes);
    void setIconFolder(QString iconFolder);
    void setColumns(int columns);
    void clearCollections();
    void clearItems();
    /// Rebuilds the collection buttons from the children of collection `id`; 0 stands for
    /// the root of the tree, so it lists the top-level collections. Empties the item grid
    /// and forgets the current collection.
    void loadCollections(int id = 0);
    /// Shows the items of collection `id` and highlights its button.
    void loadCollection(int id);
    /// Builds a receipt line of one piece of item `id` and emits `itemSelected`.
    void loadItem(int id);
    /// A new button sized by `buttonSize` showing `title`.
    PickerButton *createButton(QString title);

private:
    struct Tile
    {
        int id;
        QString caption;
    };
    void setupUi();
    /// The tiles of the collection `id` of the engine's tree: its sub-collections or its
    /// items; false (logged) when there is no engine.
    bool tiles(int id, bool items, QList<Tile> *out) const;
    /// Takes the button out of its grid and frees it once the event loop gets back.
    void dispose(PickerButton *button);
    void highlight(QPointer<PickerButton> &highlighted, QObject *mapped);

    QString m_buttonSize;
    QString m_sizes;
    QString m_iconFolder;
    int m_columns = 0;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_currentCollection = 0;
    /// Raised by every load of a grid; a load whose number is no longer current stops.
    int m_collectionsRun = 0;
    int m_itemsRun = 0;

    QList<PickerButton *> m_collectionButtons;
    QList<PickerButton *> m_itemButtons;
    QSignalMapper *m_collectionMapper = nullptr;
    QSignalMapper *m_itemMapper = nullptr;
    QPointer<PickerButton> m_highlightedCollection;
    QPointer<PickerButton> m_highlightedItem;
    QSplitter *m_splitter = nullptr;
    QGridLayout *m_groupsGrid = nullptr;
    QGridLayout *m_itemsGrid = nullptr;
};
