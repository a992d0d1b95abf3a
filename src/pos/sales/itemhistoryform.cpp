#include "itemhistoryform.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "gui/datetimeproxymodel.h"
#include "gui/decimalnumberdelegate.h"
#include "gui/modaldialog.h"
#include "pos/sales/itemcardmodel.h"
#include "pos/sales/itemsearchform.h"
#include "trade/catalogue/item.h"

#include <QDateTimeEdit>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton *itemCardButton(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

QDateTimeEdit *itemCardDateField(QWidget *parent, const char *name, const QDate &date)
{
    auto *field = new QDateTimeEdit(QDateTime(date, QTime(0, 0)), parent);
    field->setObjectName(QLatin1String(name));
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    field->setCalendarPopup(true);
    field->setCurrentSection(QDateTimeEdit::DaySection);
    return field;
}
} // namespace

ItemHistoryForm::ItemHistoryForm(int storeId, QWidget *parent)
    : QWidget(parent)
    , m_storeId(storeId)
{
    buildWidgets();
    resultModel = new ItemCardModel(this);
    // The document's time as local time, in the tables' format, sorted by the moment.
    sortModel = new DateTimeProxyModel(this);
    sortModel->setSourceModel(resultModel);
    tableView->setModel(sortModel);
    tableView->setSortingEnabled(true);
    auto *numbers = new DecimalNumberDelegate(this);
    numbers->setDecimalPlaces(2);
    tableView->setItemDelegateForColumn(5, numbers);
    tableView->setItemDelegateForColumn(6, numbers);
    QMetaObject::connectSlotsByName(this);
}

void ItemHistoryForm::buildWidgets()
{
    setObjectName(QStringLiteral("ItemHistoryForm"));
    setWindowTitle(QStringLiteral("Kartica artikla"));
    resize(868, 530);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Kartica artikla"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *top = new QHBoxLayout(group);
    top->addStretch();
    auto *column = new QVBoxLayout;
    item = new QLabel(QStringLiteral("Svi artikli"), group);
    item->setObjectName(QStringLiteral("item"));
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    column->addWidget(item);
    auto *period = new QHBoxLayout;
    label = new QLabel(QStringLiteral("[od - do)"), group);
    label->setObjectName(QStringLiteral("label"));
    const QDate today = SystemClock::now().date();
    dtStart = itemCardDateField(group, "dtStart", today);
    dtEnd = itemCardDateField(group, "dtEnd", today.addDays(1));
    period->addWidget(label);
    period->addWidget(dtStart);
    period->addWidget(dtEnd);
    column->addLayout(period);
    top->addLayout(column);
    itemSearch = itemCardButton(group, "itemSearch", QStringLiteral("odaberi artikal"), ":/RES/Search.png");
    showHistory = itemCardButton(group, "showHistory", QString::fromUtf8("prikaži"), ":/RES/Details.png");
    top->addWidget(itemSearch);
    top->addWidget(showHistory);
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    outer->addWidget(tableView);
}

void ItemHistoryForm::setCardItem(Item *cardItem)
{
    m_item = cardItem;
    item->setText(m_item ? m_item->name() : QStringLiteral("Svi artikli"));
}

void ItemHistoryForm::on_showHistory_clicked()
{
    resultModel->load(Baza::instance()->threadConnection(), m_storeId, m_item ? m_item->id() : 0, dtStart->dateTime(),
                      dtEnd->dateTime());
    tableView->resizeColumnsToContents();
    // A failed load leaves a model without columns: there is no section to stretch.
    if (tableView->horizontalHeader()->count() > 3)
        tableView->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

void ItemHistoryForm::on_itemSearch_clicked()
{
    ItemSearchForm search;
    ModalDialog::exec(&search, this);
    // The card follows the dialog's choice even after Cancel, which means all items.
    setCardItem(search.selectedItem);
    on_showHistory_clicked();
}
