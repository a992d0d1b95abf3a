// The sales screen's edits of the selected lines: discount, seller, quantity and VAT
// exemption, the click on a column of the lines and the tap-and-hold menu of their actions.
#include "pos/sales/retail.h"

#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "pos/engine/poscore.h"
#include "trade/catalogue/item.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/user.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QWidgetAction>
#include <cmath>
#include <memory>

namespace {

/// The fully selected rows, one index of column 0 each.
QModelIndexList fullRows(QTableView *table)
{
    // A table without a selection model counts as having no rows selected.
    return table->selectionModel() ? table->selectionModel()->selectedRows(0) : QModelIndexList();
}

} // namespace

// Offers the discounts that fit the selected lines and applies the chosen one to them. The filter
// is built from the fully selected rows; the selection is put back at the end.
void Retail::selectDiscount()
{
    if (!editable("selectDiscount"))
        return;
    const QModelIndexList cells = itemsTable->selectionModel()->selectedIndexes();
    const QModelIndexList rows = fullRows(itemsTable);
    DiscountModel *discounts = DiscountModel::instance();
    // The model is a shared instance, so articles and collections left from an earlier call would
    // widen the offer.
    discounts->clearFilter();
    for (const QModelIndex &row : rows) {
        DocumentItem *line = m_document->documentItemModel->at(row.row());
        if (!line) {
            qDebug() << objectName() << "invalid list index " << row.row();
            continue;
        }
        // A line contributes its article id and the id of each collection the article belongs to.
        discounts->addFilterItem(line->itemId());
        if (Item *article = line->item())
            for (Item *collection : article->collections())
                discounts->addFilterCollection(collection->id());
    }
    auto *form = new AddDiscountForm;
    if (ModalDialog::exec(form, this) == QDialog::Accepted) {
        Discount *chosen = form->selectedDiscount;
        PosCore *engine = pos();
        // Accepting without a discount passes null to applyDiscount and needs no check. A chosen
        // discount must first pass the engine's check, and without an engine it is not applied.
        if (!chosen || (engine && engine->checkoutDiscountJob(chosen)))
            m_document->documentItemModel->applyDiscount(chosen, rows);
    }
    form->deleteLater();
    saveDocument();
    for (const QModelIndex &cell : cells)
        itemsTable->selectionModel()->select(cell, QItemSelectionModel::Select);
}

void Retail::editItemDiscountPercent(int row)
{
    // The whole row must be selected first: selectDiscount works on full rows, and a single
    // clicked cell would not count.
    itemsTable->selectRow(row);
    selectDiscount();
}

void Retail::editItemSeller()
{
    if (!editable("editItemSeller"))
        return;
    const QList<int> rows = distinctRows();
    if (rows.isEmpty()) {
        setLastError("Potrebno je odabrati makar 1 zapis");
        return;
    }
    auto *chooser = new SelectShiftUser(this);
    const int result = ModalDialog::exec(chooser, this);
    // The id is read before the chooser is deleted. Accepting without a user gives 0, and that 0
    // is then written to the lines.
    const int sellerId = chooser->selectedUser ? chooser->selectedUser->id() : 0;
    delete chooser;
    qDebug() << objectName() << result;
    qDebug() << "Postavljanje prodavca " << sellerId << "za stavke, redovi" << rows;
    if (result == QDialog::Accepted) {
        for (int row : rows)
            if (DocumentItem *line = m_document->documentItemModel->at(row))
                line->setUserId(sellerId);
    } else {
        qDebug() << objectName() << "Korisnik otkazao izbor prodavca";
    }
    saveDocument();
}

// Sets one quantity on every fully selected line. The keypad starts with the quantity of the first
// one. A value of zero or less needs a confirmation, and a positive one must pass plausibleLine;
// refusing either leaves all lines unchanged.
void Retail::editQuantity()
{
    if (!editable("editQuantity"))
        return;
    const QModelIndexList rows = fullRows(itemsTable);
    DocumentItemModel *lines = m_document->documentItemModel;
    DocumentItem *first = rows.isEmpty() ? nullptr : lines->at(rows.first().row());
    if (!first) {
        saveDocument();
        return;
    }
    auto numpad = std::make_unique<NumpadForm>();
    numpad->setWindowTitle("Unesite kolicinu");
    numpad->setQuantityEntry(3);
    // Three decimals, matching the entry mode set above: 1.5 is shown as "1.500".
    numpad->paste(QString::number(first->quantity(), 'f', 3));
    if (ModalDialog::exec(numpad.get(), this) != QDialog::Accepted) {
        saveDocument();
        return;
    }
    const QString text = numpad->enteredNumber;
    bool number = false;
    // The C locale reads a decimal point whatever the system language, the same form that
    // QString::number wrote into the keypad.
    double value = QLocale::c().toDouble(text, &number);
    // Text that is no number, or is infinite, becomes 0 and so runs into the question below
    // instead of reaching the lines.
    if (!number || !std::isfinite(value))
        value = 0;
    // Enter, pressed again after the keypad's, must not confirm a quantity nobody meant.
    if (value <= 0
        && !confirmed(QString::fromUtf8("Količina <= 0\nDa li je količina ispravna stavke"), "Potvrdi", true)) {
        saveDocument();
        return;
    }
    // The highest absolute price among the lines stands for them all. With prices 2 and -10 and
    // quantity 3, the check sees 3 and 10, a total of 30.
    double price = 0;
    for (const QModelIndex &row : rows) {
        if (const DocumentItem *line = lines->at(row.row()))
            price = qMax(price, std::fabs(line->price()));
    }
    // Zero and negative values were already confirmed above and are not asked about twice.
    if (value > 0 && !plausibleLine(value, price)) {
        saveDocument();
        return;
    }
    for (const QModelIndex &row : rows) {
        lines->setItemQuantity(value, row.row());
        qDebug() << objectName() << "Korisnik promijenio kolicinu u " << text << " za red " << row.row();
    }
    for (const QModelIndex &row : rows)
        itemsTable->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    saveDocument();
}

// A mistyped quantity ("99999999*102", a barcode read into the quantity) made a line of
// millions without a word: an unusual line is asked about first, and Enter cancels it.
bool Retail::plausibleLine(double quantity, double price) const
{
    // Both limits are inclusive and compare absolute values, so returns are measured like sales. A
    // quantity of 20 at price 5 is tested as 20 against one limit and 100 against the other.
    if (std::fabs(quantity) <= m_maxLineQuantity && std::fabs(quantity * price) <= m_maxLineTotal)
        return true;
    QString shown = QString::number(quantity, 'f', 3);
    // Drops trailing zeros, then the point: "12.500" becomes "12.5" and "10.000" becomes "10".
    // Once the point is gone the loop stops, so the zero of 10 survives.
    while (shown.contains(QLatin1Char('.')) && (shown.endsWith(QLatin1Char('0')) || shown.endsWith(QLatin1Char('.'))))
        shown.chop(1);
    return confirmed(QString::fromUtf8("Da li je količina %1 ispravna?").arg(shown), "Potvrdi", true);
}

void Retail::editItemQuantity(int row)
{
    itemsTable->selectRow(row);
    editQuantity();
}

// Maps the clicked column to its edit: 1 quantity, 2 price, 3 discount, 5 total. These numbers
// depend on the column order of the model, so a moved column must be changed here too.
void Retail::on_itemsTable_clicked(const QModelIndex &index)
{
    switch (index.column()) {
    case 1:
        editItemQuantity(index.row());
        break;
    case 2:
        editItemPrice(index.row());
        break;
    case 3:
        editItemDiscountPercent(index.row());
        break;
    case 5:
        editItemTotal(index.row());
        break;
    default:
        break;
    }
    // Focus returns to the search field after every click, also on columns without an edit, so the
    // next input lands there.
    searchString->setFocus(Qt::OtherFocusReason);
}

// Shows the table's actions as buttons with icon and text at the given screen position. Buttons
// and holders are children of the local menu and vanish with it; the actions belong to the table
// and stay.
void Retail::itemsTableMenu(QPoint position)
{
    QMenu menu;
    for (QAction *action : itemsTable->actions()) {
        auto *button = new QToolButton(&menu);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto *holder = new QWidgetAction(&menu);
        holder->setDefaultWidget(button);
        menu.addAction(holder);
        // A button inside a widget action does not close the menu by itself, so its click is
        // connected to close.
        connect(button, &QToolButton::clicked, &menu, &QMenu::close);
    }
    menu.exec(position);
}
