#include "pos/sales/itempickerform.h"

#include "db/baza.h"
#include "db/record.h"
#include "db/sqlquery.h"
#include "pos/engine/poscore.h"
#include "pos/sales/pickerbutton.h"
#include "trade/catalogue/collection.h"
#include "trade/catalogue/collectionmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QSplitter>
#include <QSqlError>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton *pickerToolButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    return button;
}

// A hidden filter row: reload, clear and the filter text. Part of the layout only.
QWidget *pickerFilterRow(QWidget *parent, const char *name, const char *box, const char *reload, const char *clear,
                         const char *filter)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QLatin1String(box));
    layout->addWidget(pickerToolButton(row, reload, ":/RES/revert.png"));
    layout->addWidget(pickerToolButton(row, clear, ":/RES/Erase.png"));
    auto *edit = new QLineEdit(row);
    edit->setObjectName(QLatin1String(filter));
    layout->addWidget(edit);
    return row;
}

// A scroll area whose contents hold a fixed-size button grid with a spacer below it.
QScrollArea *pickerScrollArea(QWidget *parent, const char *name, const char *contents, const char *outer,
                              const char *gridName, QGridLayout **grid)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto *inner = new QWidget;
    inner->setObjectName(QLatin1String(contents));
    auto *outerGrid = new QGridLayout(inner);
    outerGrid->setObjectName(QLatin1String(outer));
    outerGrid->setSpacing(1);
    *grid = new QGridLayout;
    (*grid)->setObjectName(QLatin1String(gridName));
    (*grid)->setSpacing(1);
    (*grid)->setSizeConstraint(QLayout::SetFixedSize);
    outerGrid->addLayout(*grid, 0, 0);
    outerGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    outerGrid->setRowStretch(1, 1);
    area->setWidget(inner);
    return area;
}
} // namespace

ItemPickerForm::ItemPickerForm(QWidget *parent)
    : QWidget(parent)
{
    setButtonSize(QStringLiteral("128x64"));
    setupUi();
    m_collectionMapper = new QSignalMapper(this);
    connect(m_collectionMapper, &QSignalMapper::mappedInt, this, &ItemPickerForm::loadCollection);
    m_itemMapper = new QSignalMapper(this);
    connect(m_itemMapper, &QSignalMapper::mappedInt, this, &ItemPickerForm::loadItem);
    connect(this, &ItemPickerForm::columnsChanged, this, [this] { loadCollections(); });
    setColumns(5);
    m_splitter->setStretchFactor(0, 50);
    m_splitter->setStretchFactor(1, 50);
}

ItemPickerForm::~ItemPickerForm()
{
    // Any load still making buttons stops at its next one.
    ++m_collectionsRun;
    ++m_itemsRun;
}

void ItemPickerForm::setupUi()
{
    setObjectName(QStringLiteral("ItemPickerForm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(366, 410);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 45px; }\n"
                                 "QLabel { border: 1px outset; border-radius: 5px; font: bold 12px; "
                                 "min-width: 4em; min-height: 1.3em; padding: 2px; }"));

    auto *horizontal = new QHBoxLayout(this);
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    horizontal->addWidget(m_splitter);

    auto *upper = new QWidget(m_splitter);
    upper->setObjectName(QStringLiteral("layoutWidget"));
    auto *groupLayout = new QVBoxLayout(upper);
    groupLayout->setObjectName(QStringLiteral("groupLayout"));
    groupLayout->setSpacing(0);
    QWidget *groupFilter = pickerFilterRow(upper, "itemFilterWidget", "groupFilterBox", "reloadGroups",
                                           "clearGroupFilter", "groupFilter");
    groupLayout->addWidget(groupFilter);
    groupLayout->addWidget(pickerScrollArea(upper, "groups", "groupsArea", "gridLayout_2", "groupsGrid", &m_groupsGrid));

    auto *lower = new QWidget(m_splitter);
    lower->setObjectName(QStringLiteral("layoutWidget_1"));
    auto *itemLayout = new QGridLayout(lower);
    itemLayout->setObjectName(QStringLiteral("itemLayout"));
    itemLayout->setSpacing(0);
    QWidget *itemFilter = pickerFilterRow(lower, "groupFilterWidget", "itemFilterBox", "reloadItems",
                                          "clearItemFilter", "itemFilter");
    itemLayout->addWidget(itemFilter, 0, 0);
    itemLayout->addWidget(
        pickerScrollArea(lower, "items", "scrollAreaWidgetContents", "gridLayout_3", "itemsGrid", &m_itemsGrid), 1, 0);

    m_splitter->addWidget(upper);
    m_splitter->addWidget(lower);
    groupFilter->hide();
    itemFilter->hide();
}

// ---- Properties ----------------------------------------------------------------------

void ItemPickerForm::setButtonSize(QString buttonSize)
{
    if (m_buttonSize == buttonSize)
        return;
    const QStringList parts = buttonSize.split(QLatin1Char('x'));
    if (parts.size() < 2) {
        qWarning() << objectName() << "Velicina dugmeta mora biti zadata kao SxV, ignorisem" << buttonSize;
        return;
    }
    m_buttonWidth = parts.at(0).toInt(nullptr, 10);
    m_buttonHeight = parts.at(1).toInt(nullptr, 10);
    m_buttonSize = buttonSize;
    emit buttonSizeChanged(m_buttonSize);
}

void ItemPickerForm::setSizes(QString sizes)
{
    if (m_sizes == sizes)
        return;
    QList<int> panes;
    for (const QString &part : sizes.split(QLatin1Char(',')))
        panes << part.toInt(nullptr, 10);
    m_splitter->setSizes(panes);
    m_sizes = sizes;
    emit sizesChanged(m_sizes);
}

void ItemPickerForm::setIconFolder(QString iconFolder)
{
    if (m_iconFolder == iconFolder)
        return;
    m_iconFolder = iconFolder;
    loadCollections(0);
    emit iconFolderChanged(m_iconFolder);
}

void ItemPickerForm::setColumns(int columns)
{
    if (columns < 1) {
        qWarning() << objectName() << "Broj kolona mora biti najmanje 1, uzimam 1 umjesto" << columns;
        columns = 1;
    }
    if (m_columns == columns)
        return;
    m_columns = columns;
    emit columnsChanged(m_columns);
}

// ---- Buttons -------------------------------------------------------------------------

PickerButton *ItemPickerForm::createButton(QString title)
{
    auto *button = new PickerButton;
    button->setMinimumSize(m_buttonWidth, m_buttonHeight);
    button->setMinimumHeight(m_buttonHeight);
    button->setMaximumWidth(m_buttonWidth);
    button->setText(title);
    return button;
}

QString ItemPickerForm::caption(const Record *record) const
{
    const QString name = record->value(QStringLiteral("name")).toString();
    QString path = record->contains(QStringLiteral("collection_id")) ? QStringLiteral("../item.png")
                                                                      : QStringLiteral("../group.png");
    if (!m_iconFolder.isEmpty())
        path = m_iconFolder + name + QStringLiteral(".png");
    const QVariant icon = record->value(QStringLiteral("icon"));
    if (record->contains(QStringLiteral("icon")) && !icon.isNull())
        path = icon.toString();
    QString price;
    if (record->contains(QStringLiteral("price")))
        price = QStringLiteral("<br/>(") + QString::number(record->value(QStringLiteral("price")).toDouble(), 'f', 2)
                + QLatin1Char(')');
    return QStringLiteral("<img src='") + path + QStringLiteral("'><br/>") + name + price;
}

PickerButton *ItemPickerForm::createButton(Record *record)
{
    return createButton(caption(record));
}

void ItemPickerForm::dispose(PickerButton *button)
{
    m_collectionMapper->removeMappings(button);
    m_itemMapper->removeMappings(button);
    disconnect(button, &PickerButton::clicked, nullptr, nullptr);
    if (QWidget *holder = button->parentWidget())
        if (QLayout *layout = holder->layout())
            layout->removeWidget(button);
    m_groupsGrid->removeWidget(button);
    m_itemsGrid->removeWidget(button);
    button->hide();
    button->deleteLater();
}

void ItemPickerForm::clearCollections()
{
    const QList<PickerButton *> buttons = std::exchange(m_collectionButtons, {});
    for (PickerButton *button : buttons)
        dispose(button);
}

void ItemPickerForm::clearItems()
{
    const QList<PickerButton *> buttons = std::exchange(m_itemButtons, {});
    for (PickerButton *button : buttons)
        dispose(button);
}

void ItemPickerForm::highlight(QPointer<PickerButton> &highlighted, QObject *mapped)
{
    auto *button = qobject_cast<PickerButton *>(mapped);
    if (!button)
        return;
    if (highlighted)
        highlighted->setStyleSheet(QStringLiteral("QLabel {}"));
    highlighted = button;
    button->setStyleSheet(QStringLiteral("QLabel { background-color : red; }"));
}

// The records are read into captions before any button is made: the event loop runs
// between buttons, and a model reload there may let the records go.
bool ItemPickerForm::tiles(int id, bool items, QList<Tile> *out) const
{
    PosCore *engine = PosCore::instance();
    if (!engine) {
        qWarning() << objectName() << "Nema POS jezgra, grupe i artikli se ne prikazuju";
        return false;
    }
    Item *collection = id == 0 ? Collection::instance()
                               : static_cast<Item *>(engine->collectionModel()->map.value(id));
    if (!collection)
        return true;
    for (Item *record : items ? collection->itemList : collection->childList)
        if (record)
            out->append({ record->id(), caption(record) });
    return true;
}

// ---- Loading -------------------------------------------------------------------------

void ItemPickerForm::loadCollections(int id)
{
    const int run = ++m_collectionsRun;
    clearItems();
    clearCollections();
    // The item grid is empty now, so no collection is current any more.
    m_currentCollection = 0;
    ++m_itemsRun;

    PickerButton *home = createButton(QStringLiteral("<img src=':/RES/home.png'><br/>Home"));
    connect(home, &PickerButton::clicked, this, [this] { loadCollections(); });
    m_groupsGrid->addWidget(home, 0, 0);
    m_collectionButtons.append(home);

    QList<Tile> children;
    if (!tiles(id, false, &children))
        return;
    QPointer<ItemPickerForm> alive(this);
    for (int k = 0; k < children.size(); ++k) {
        if (!alive || run != m_collectionsRun)
            return;
        PickerButton *button = createButton(children.at(k).caption);
        connect(button, &PickerButton::clicked, m_collectionMapper, qOverload<>(&QSignalMapper::map));
        m_collectionMapper->setMapping(button, children.at(k).id);
        m_groupsGrid->addWidget(button, (k + 1) / m_columns, (k + 1) % m_columns);
        m_collectionButtons.append(button);
        QCoreApplication::processEvents();
    }
}

void ItemPickerForm::loadCollection(int id)
{
    if (id == m_currentCollection)
        return;
    m_currentCollection = id;
    const int run = ++m_itemsRun;
    highlight(m_highlightedCollection, m_collectionMapper->mapping(id));
    clearItems();

    QList<Tile> items;
    if (!tiles(id, true, &items))
        return;
    QPointer<ItemPickerForm> alive(this);
    for (int k = 0; k < items.size(); ++k) {
        if (!alive || run != m_itemsRun)
            return;
        PickerButton *button = createButton(items.at(k).caption);
        connect(button, &PickerButton::clicked, m_itemMapper, qOverload<>(&QSignalMapper::map));
        m_itemMapper->setMapping(button, items.at(k).id);
        m_itemsGrid->addWidget(button, k / m_columns, k % m_columns);
        m_itemButtons.append(button);
        QCoreApplication::processEvents();
    }
}

void ItemPickerForm::loadItem(int id)
{
    highlight(m_highlightedItem, m_itemMapper->mapping(id));

    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery items(db);
    items.prepare(QStringLiteral("SELECT * FROM item WHERE id = :id"));
    items.bindValue(QStringLiteral(":id"), id);
    if (!items.exec()) {
        qCritical() << objectName() << "Greska citanja artikla" << id << items.lastError().text();
        return;
    }
    while (items.next()) {
        const QSqlRecord row = items.record();
        ReceiptItem line;
        line.setName(row.value(QStringLiteral("name")).toString());
        line.setFiscalName(row.value(QStringLiteral("fiscal_name")).toString());
        line.unit = row.value(QStringLiteral("measure")).toString();
        line.itemId = row.value(QStringLiteral("id")).toInt();

        // The rate is the tax row's percent; its id is only a key.
        SqlQuery tax(db);
        tax.prepare(QStringLiteral("SELECT percent, tax_group FROM tax WHERE id = :id"));
        tax.bindValue(QStringLiteral(":id"), row.value(QStringLiteral("tax_id")).toInt());
        if (tax.exec() && tax.next()) {
            line.taxPercent = static_cast<int>(tax.value(0).toDouble());
            line.taxGroup = tax.value(1).toInt();
        } else {
            line.taxPercent = 0;
            line.taxGroup = 0;
        }
        line.setPrice(row.value(QStringLiteral("price")).toDouble());
        line.setQuantity(1);
        qDebug() << objectName() << " odabran artikal" << line.name();
        emit itemSelected(line);
    }
}
