#include "pos/sales/itembarcodeform.h"

#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itemsearchform.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemmodel.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <cmath>

namespace {
QToolButton *button(QWidget *parent, const char *name, const QString &text, const QString &shortcut)
{
    auto *tool = new QToolButton(parent);
    tool->setObjectName(QString::fromLatin1(name));
    tool->setText(text);
    tool->setShortcut(QKeySequence(shortcut));
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setIconSize(QSize(48, 48));
    tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return tool;
}
} // namespace

ItemBarcodeForm::ItemBarcodeForm(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Dodavanje/Izmjena barkoda");
    resize(407, 391);
    auto *grid = new QGridLayout(this);
    itemName = new QLabel(this);
    itemName->setObjectName("itemName");
    itemName->setWordWrap(true);
    grid->addWidget(itemName, 0, 0, 1, 2);
    search = new QToolButton(this);
    search->setObjectName("search");
    search->setIcon(QIcon(":/RES/Search.png"));
    search->setFocusPolicy(Qt::NoFocus);
    search->setIconSize(QSize(48, 48));
    grid->addWidget(search, 0, 2);
    tableView = new QTableView(this);
    tableView->setObjectName("tableView");
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->horizontalHeader()->setStretchLastSection(true);
    m_barcodes = new QSqlQueryModel(this);
    tableView->setModel(m_barcodes);
    grid->addWidget(tableView, 1, 0, 1, 3);
    auto *box = new QGroupBox(this);
    auto *inputs = new QGridLayout(box);
    cancel = button(box, "cancel", "[Esc]\nOdustani", "Esc");
    cancel->setIcon(QIcon(":/RES/Back.png"));
    inputs->addWidget(cancel, 0, 0, 2, 1);
    inputs->addWidget(new QLabel("barkod", box), 0, 1);
    barcodeEdit = new QLineEdit(box);
    barcodeEdit->setObjectName("barcode");
    inputs->addWidget(barcodeEdit, 0, 2);
    inputs->addWidget(new QLabel("kolicina", box), 1, 1);
    quantity = new NumpadLineEdit(box);
    quantity->setObjectName("quantity");
    quantity->setText("1.00");
    inputs->addWidget(quantity, 1, 2);
    insert = button(box, "insert", "[Enter]\nOdaberi", "Enter");
    status = new ActiveIcon(this);
    status->setIcon(QIcon(":/RES/Add.png"));
    insert->setIcon(status->icon());
    connect(status, &ActiveIcon::iconChanged, insert, &QToolButton::setIcon);
    inputs->addWidget(insert, 0, 3, 2, 1);
    grid->addWidget(box, 2, 0, 1, 3);
    QMetaObject::connectSlotsByName(this);
}

void ItemBarcodeForm::setBarcode(QString barcode)
{
    if (barcode == m_barcode)
        return;
    m_barcode = barcode;
    if (barcodeEdit->text() != barcode)
        barcodeEdit->setText(barcode);
    emit barcodeChanged(m_barcode);
}

void ItemBarcodeForm::on_barcode_textChanged(const QString &text)
{
    setBarcode(text);
}

void ItemBarcodeForm::setItemId(int itemId)
{
    if (itemId == m_itemId)
        return;
    auto *item = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    if (!item) {
        qCritical() << objectName() << "Nije pronadjen artikal id:" << itemId;
        return;
    }
    itemName->setText(item->value("code").toString() + " (id: " + QString::number(itemId) + ")\n" + item->name());
    m_itemId = itemId;
    emit itemIdChanged(m_itemId);
    // The id is an int of a loaded item: bound all the same.
    QSqlQuery query;
    query.prepare("select id, quantity as kolicina, barcode from item_barcode where item_id = ?");
    query.addBindValue(itemId);
    query.exec();
    m_barcodes->setQuery(query);
    tableView->hideColumn(0);
    tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tableView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

void ItemBarcodeForm::on_search_clicked()
{
    ItemSearchForm dialog;
    dialog.setStyleSheet(styleSheet());
    dialog.setPriceEditable(false);
    if (ModalDialog::exec(&dialog, this) != QDialog::Accepted)
        return;
    if (dialog.selectedItem)
        setItemId(dialog.selectedItem->id());
    else
        itemName->setText("Odaberite artikal...");
}

void ItemBarcodeForm::on_cancel_clicked()
{
    close();
}

void ItemBarcodeForm::on_insert_clicked()
{
    if (m_itemId == 0) {
        qCritical() << objectName() << "Morate odabrati artikal";
        return;
    }
    if (m_barcode.isEmpty()) {
        qCritical() << objectName() << "Morate unijeti barkod";
        return;
    }
    bool number = false;
    double factor = QLocale::c().toDouble(quantity->text().trimmed(), &number);
    if (!number || !std::isfinite(factor))
        factor = 0;
    if (factor <= 0) {
        qCritical() << objectName() << "Morate unijeti faktor konverzije";
        return;
    }
    status->clock();
    auto *record = new ItemBarcode;
    record->insert("item_id", m_itemId);
    record->insert("barcode", m_barcode);
    record->insert("quantity", factor);
    PosCore *engine = PosCore::instance();
    const bool stored = engine && engine->insertItemBarcode(record);
    // The engine keeps a record it stored in its model; any other one is ours to free.
    ItemBarcodeModel *model = engine ? engine->itemBarcodeModel() : nullptr;
    if (!model || !model->rows.contains(record))
        delete record;
    if (!stored) {
        status->error();
        return;
    }
    status->success();
    close();
}
