/*
 * Shows the stock rows of one item in a sortable table and lets the user switch item or reload.
 * setPos takes the stock model from the engine and puts a sort proxy between it and the table; it
 * has to run before refresh, which otherwise only logs an error. A reload goes out through the
 * engine, and its progress comes back as model signals: loading, success and error drive the
 * status icon and buttons, while a model reset lays the table out afresh.
 */
#include "pos/sales/itemstockform.h"

#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/tableview.h"
#include "gui/widgets.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itemsearchform.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/partners/itemstockmodel.h"

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// For select and refresh, connectSlotsByName matches the object name to the on_..._clicked slot,
// so the two must agree. A null icon leaves the button without a picture.
QToolButton *itemStockButton(QWidget *parent, const char *name, const char *text, const char *icon, QKeySequence key)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(text));
    if (icon)
        button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Has to follow setText, which replaces any earlier shortcut with the one in the text, or
    // clears it.
    button->setShortcut(key);
    return button;
}

} // namespace

ItemStockForm::ItemStockForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ItemStockForm"));
    // Every opening makes a new window, and nothing keeps the old ones.
    setAttribute(Qt::WA_DeleteOnClose);
    status = new ActiveIcon(this);
    setupUi();
    connect(status, &ActiveIcon::iconChanged, refreshButton, &QToolButton::setIcon);
    status->setIcon(QIcon(QStringLiteral(":/RES/revert.png")));
    refreshButton->setIcon(status->icon());
    QMetaObject::connectSlotsByName(this);
    if (ResponsiveWidget::isResponsive)
        responsive();
}

ItemStockForm::~ItemStockForm() = default;

void ItemStockForm::setupUi()
{
    setWindowTitle(QStringLiteral("Pregled zaliha"));
    setWindowIcon(QIcon(QStringLiteral(":/RES/pallet.png")));
    resize(851, 546);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    cancel = itemStockButton(this, "cancel", "[Esc]\nOdustani", ":/RES/Back.png", QKeySequence(Qt::Key_Escape));
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QToolButton::clicked, this, &QDialog::close);
    auto *labels = new QFormLayout;
    id = Widgets::label(QStringLiteral("id"), QString(), this);
    code = Widgets::label(QStringLiteral("code"), QString(), this);
    name = Widgets::label(QStringLiteral("name"), QString(), this);
    QLabel *idLabel = Widgets::label(QStringLiteral("idLabel"), QStringLiteral("ID"), this);
    QLabel *codeLabel = Widgets::label(QStringLiteral("codeLabel"), QString::fromUtf8("Šifra"), this);
    QLabel *nameLabel = Widgets::label(QStringLiteral("nameLabel"), QStringLiteral("Artikal"), this);
    for (QLabel *label : { id, code, name, idLabel, codeLabel, nameLabel })
        label->setWordWrap(true);
    // The item's code and name stand out from their captions.
    QFont bold = code->font();
    bold.setBold(true);
    code->setFont(bold);
    name->setFont(bold);
    labels->addRow(idLabel, id);
    labels->addRow(codeLabel, code);
    labels->addRow(nameLabel, name);
    select = itemStockButton(this, "select", "[F3]\nOdaberi artikal", ":/RES/Search.png", QKeySequence(QStringLiteral("F3")));
    select->setFocusPolicy(Qt::NoFocus);
    // Named refresh, not refreshButton, so that its click reaches on_refresh_clicked. It gets no
    // icon here because the status icon supplies it.
    refreshButton = itemStockButton(this, "refresh", "[F5]\nOsvježi", nullptr, QKeySequence(QStringLiteral("F5")));
    row->addWidget(cancel);
    row->addLayout(labels, 1);
    row->addWidget(select);
    row->addWidget(refreshButton);
    outer->addLayout(row);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSortingEnabled(true);
    tableView->horizontalHeader()->setMinimumSectionSize(0);
    outer->addWidget(tableView, 100);
}

void ItemStockForm::setPos(PosCore *engine)
{
    m_pos = engine;
    m_model = engine ? engine->remoteStockModel() : nullptr;
    if (!m_model)
        return;
    delete m_proxy;
    m_proxy = new QSortFilterProxyModel(this);
    // Attached before stockReset is connected below, so on a reset the proxy updates first and
    // stockReset measures the new rows.
    m_proxy->setSourceModel(m_model);
    connect(m_model, &ItemStockModel::loading, this, &ItemStockForm::stockLoading);
    connect(m_model, &ItemStockModel::error, this, &ItemStockForm::stockError);
    connect(m_model, &ItemStockModel::success, this, &ItemStockForm::stockSuccess);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemStockForm::stockReset);
    tableView->setModel(m_proxy);
    for (int column : { 1, 2, 3 })
        tableView->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    // Enabling sorting again sorts at once by the header's current column, which the call in
    // setupUi could not do without a model.
    tableView->setSortingEnabled(true);
}

// The labels come from the model's item id, not from the stock rows, so they are right before the
// reload answers.
void ItemStockForm::refresh()
{
    paintSelectedItems();
    on_refresh_clicked();
}

void ItemStockForm::on_refresh_clicked()
{
    if (!m_pos) {
        qCritical() << objectName() << "Nije podesen model podataka";
        return;
    }
    m_pos->refreshStock();
}

void ItemStockForm::paintSelectedItems()
{
    if (!m_model)
        return;
    const int itemId = m_model->itemId();
    if (itemId == 0) {
        for (QLabel *label : { id, code, name })
            label->clear();
        return;
    }
    // An item the catalogue lacks still shows the id asked for.
    const auto *article = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    id->setText(QString::number(itemId));
    code->setText(article ? article->code() : QString());
    name->setText(article ? article->name() : QString());
}

// Disabling a button also silences its shortcut, so neither F3 nor F5 can start another reload
// while one is running. Cancel is left out so that the window can still be closed.
void ItemStockForm::setButtonsEnabled(bool enabled)
{
    select->setEnabled(enabled);
    refreshButton->setEnabled(enabled);
}

void ItemStockForm::stockLoading()
{
    status->clock();
    setButtonsEnabled(false);
}

void ItemStockForm::stockSuccess()
{
    status->success();
    setButtonsEnabled(true);
}

void ItemStockForm::stockError()
{
    status->error();
    setButtonsEnabled(true);
}

void ItemStockForm::stockReset()
{
    tableView->hideEmptyColumns();
    if (ResponsiveWidget::isResponsive)
        responsive();
    tableView->resizeColumnsToContents();
    tableView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Row heights depend on how text wraps, so they come after the column widths.
    tableView->resizeRowsToContents();
    // Returns to column 5 after each reset but keeps the direction: if the user had sorted column
    // 2 descending, the new rows are sorted by column 5 descending.
    tableView->sortByColumn(5, tableView->horizontalHeader()->sortIndicatorOrder());
}

void ItemStockForm::on_select_clicked()
{
    Item *chosen = chooseItem();
    // Without an engine there is no stock to take the item: the refresh below says so.
    if (!chosen)
        qWarning() << objectName() << "Artikal nije odabran";
    else if (m_model)
        m_model->setItemId(chosen->id());
    // Reads the id back from the model, so it must follow setItemId. After a cancelled search the
    // id is unchanged and the same item is reloaded.
    paintSelectedItems();
    on_refresh_clicked();
}

// The search form dies on return and the caller still reads the item's id, so the item must
// outlive the form. An accepted search without a selected item gives null, which the caller treats
// as nothing chosen.
Item *ItemStockForm::chooseItem()
{
    ItemSearchForm search;
    search.setStyleSheet(styleSheet());
    return ModalDialog::exec(&search, this) == QDialog::Accepted ? search.selectedItem : nullptr;
}
