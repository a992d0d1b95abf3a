// The sales screen's lines: adding items and bundles, typed prices and totals, deleting.
#include "pos/sales/retail.h"

#include "db/itemgraph.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "pos/engine/poscore.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemgraphmodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QMap>
#include <QPushButton>
#include <QSignalMapper>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/// The components of bundle `itemId` by component id; of two rows naming one component the
/// later wins.
QMap<int, ItemGraph *> bundleComponents(int itemId)
{
    QMap<int, ItemGraph *> components;
    for (Record *row : ItemGraphModel::instance()->rows) {
        auto *link = static_cast<ItemGraph *>(row);
        if (link->parentId() == itemId && link->layer() == QLatin1String("bundle"))
            components.insert(link->childId(), link);
    }
    return components;
}

} // namespace

void Retail::addItem(Item *item, double quantity, Discount *discount)
{
    QList<int> path;
    addItemOnPath(item, quantity, discount, path);
}

void Retail::addItemOnPath(Item *item, double quantity, Discount *discount, QList<int> &path)
{
    if (!m_document) {
        setLastError("addItem Nije postavljen tekuci dokument");
        return;
    }
    // Asked first: while a sale is being closed the scan is not its own, nor the next one's.
    if (busy()) {
        setLastError("Forma zauzeta, artikal nije dodat" + (item ? item->name() : QString()));
        return;
    }
    if (m_readOnly || m_document->readOnly()) {
        setLastError("addItem Dokument je zaključen i ne može se mijenjati:" + QString::number(m_document->id()));
        return;
    }
    documentTab->setCurrentIndex(0);
    if (!item) {
        setLastError("Pozvana funkcija dodaj NULL artikal");
        return;
    }
    const bool bundle = !bundleComponents(item->id()).isEmpty();
    const double price = item->price();
    if (price <= -0.0001) {
        setLastError("Nije dozvoljena negativna cijena " + QString::number(price, 'g', 6) + item->name());
        return;
    }
    if (price < 0.0001 && !m_printFreeItem && !bundle) {
        setLastError("Nije dozvoljena bespatan artikal - " + item->name());
        return;
    }
    if (bundle) {
        path << item->id();
        addBundle(item, quantity, path);
        path.removeLast();
        return;
    }
    auto *line = new DocumentItem;
    line->setItemId(item->id());
    if (discount)
        line->applyDiscount(discount);
    else
        line->setItemDiscount();
    line->setQuantity(quantity);
    line->setPrice(item->price());
    addDocumentItem(line);
    setLastError(QString());
}

void Retail::addBundle(Item *bundle, double quantity, QList<int> &path)
{
    const QMap<int, ItemGraph *> components = bundleComponents(bundle->id());
    for (ItemGraph *link : components) {
        if (path.contains(link->childId())) {
            qWarning() << objectName() << "Ciklus u sastavu artikla, preskacem artikal id:" << link->childId();
            continue;
        }
        auto *component = static_cast<Item *>(ItemModel::instance()->map.value(link->childId()));
        const double componentQuantity = link->weight() * quantity;
        const QString text = link->nameProperty("discount");
        qDebug() << objectName() << "Primjena popusta " << text;
        Discount *standard = DiscountModel::instance()->defaultDiscount();
        if (!standard) {
            qWarning() << "Nije pronadjen podrazumjevani popust, automatska primjena nece biti moguca";
            addItemOnPath(component, componentQuantity, nullptr, path);
            continue;
        }
        QString number = text.trimmed();
        const bool percent = number.endsWith('%');
        if (percent)
            number.chop(1);
        const double value = number.toDouble();
        if (std::abs(value) <= 1e-12) {
            addItemOnPath(component, componentQuantity, nullptr, path);
            continue;
        }
        Discount temporary;
        temporary.insert("id", standard->id());
        temporary.insert("name", standard->name());
        temporary.setPercent(percent ? value : 0);
        temporary.setAmount(percent ? 0 : value);
        temporary.setEdit(standard->edit());
        temporary.setApply(0);
        temporary.setReference(standard->reference());
        addItemOnPath(component, componentQuantity, &temporary, path);
    }
}

void Retail::addDocumentItem(DocumentItem *line)
{
    const std::unique_ptr<ItemStockModel> stock(ItemStockModel::instance()->itemStock(line->itemId()));
    if (stock->rowCount() == 1) {
        qDebug() << "Pronadjen 1 zapis zaliha za artikal id:" << line->itemId()
                 << ", postavljam vrijednosti u stavku prodaje";
        line->applyItemStock(stock->at(0));
    } else if (stock->rowCount() == 0) {
        qWarning() << "Nisu pronadjene zalihe za artikal id:" << line->itemId();
    } else {
        qDebug() << "Pronadjeno vise zapisa zaliha za artikal id: " << line->itemId()
                 << ", korisniku prikazana forma za izbor boje/velicine";
        selectSizeColor(line);
    }
    if (PosCore *engine = pos())
        engine->mergeDocumentItem(line);
    else
        delete line;
    saveDocument();
    selectLastItem();
}

namespace {

/// Runs the keypad with `title` over `value`, modal to the window of `over`; the typed text,
/// empty when none.
QString typedNumber(QWidget *over, const QString &title, double value)
{
    auto numpad = std::make_unique<NumpadForm>();
    numpad->setWindowTitle(title);
    numpad->paste(QString::number(value, 'f', 2));
    ModalDialog::exec(numpad.get(), over);
    return numpad->enteredNumber;
}

} // namespace

void Retail::editLine(int row, bool allowed, const EditedValue &edit)
{
    DocumentItemModel *lines = m_document ? m_document->documentItemModel : nullptr;
    DocumentItem *line = lines ? lines->at(row) : nullptr;
    if (allowed && line) {
        const QString text = typedNumber(this, edit.title, (line->*edit.current)());
        bool number = false;
        const double value = QLocale::c().toDouble(text, &number);
        if (number && std::isfinite(value)) {
            (lines->*edit.apply)(value, row);
            qDebug() << objectName() << edit.logText << text << " za red " << row;
        } else if (!text.isEmpty()) {
            setLastError("Neispravan iznos " + text);
        }
    }
    // After the save: its repaint gives the table a fresh selection.
    saveDocument();
    itemsTable->selectRow(row);
}

void Retail::editItemTotal(int row)
{
    editLine(row, m_totalEditable,
             { "Unesite ukupan iznos", &DocumentItem::total, &DocumentItemModel::setItemTotal,
               "Korisnik promijenio total u " });
}

void Retail::editItemPrice(int row)
{
    editLine(row, m_priceEditable,
             { "Unesite cijenu", &DocumentItem::price, &DocumentItemModel::setItemPrice,
               "Korisnik promijenio cijenu u " });
}

QList<int> Retail::selectedRows(QTableView *table) const
{
    QList<int> rows;
    if (!table->selectionModel())
        return rows;
    for (const QModelIndex &index : table->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Retail::deleteItem()
{
    if (!editable("deleteItem"))
        return;
    const QList<int> rows = selectedRows(itemsTable);
    if (rows.isEmpty()) {
        qWarning() << objectName() << "Nije odabran artikal za brisanje";
        return;
    }
    qDebug() << "Brisanje stavki dokumenta, redovi" << rows;
    DocumentItemModel *lines = m_document->documentItemModel;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        qDebug() << "brisem red" << *row;
        DocumentItem *line = lines->at(*row);
        if (!line)
            continue;
        // A line whose stored row stays is kept on screen too; an unsaved one (a document that
        // could not be saved) goes by itself.
        if (line->dbDelete())
            lines->removeRecord(line);
    }
    saveDocument();
    selectLastItem();
}

void Retail::selectLastItem()
{
    if (itemsTable->model())
        itemsTable->selectRow(itemsTable->model()->rowCount() - 1);
}

void Retail::selectAllItems()
{
    itemsTable->selectAll();
}

QPushButton *Retail::insertDiscount(int percent)
{
    auto *button = new QPushButton(this);
    button->setText((percent < 0 ? QStringLiteral("Dodatak\n") : QStringLiteral("Popust\n")) + QString::number(percent)
                    + "%");
    button->setIcon(QIcon("://RES/Discount.png"));
    button->hide();
    connect(button, &QPushButton::clicked, m_discountMapper, qOverload<>(&QSignalMapper::map));
    m_discountMapper->setMapping(button, percent);
    return button;
}
