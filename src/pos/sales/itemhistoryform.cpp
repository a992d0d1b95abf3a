#include "itemhistoryform.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlperiod.h"
#include "gui/decimalnumberdelegate.h"
#include "gui/modaldialog.h"
#include "pos/sales/itemsearchform.h"
#include "trade/catalogue/item.h"

#include <QDateTimeEdit>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSqlDriver>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The card's lines. The issue date is compared as a moment on both drivers (SQLite stores
// texts of more than one form); a line's discount is a positive reduction of its amount.
QString itemCardStatement(const QSqlDatabase &db)
{
    const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
    return QStringLiteral(
               "SELECT d.id as id, d.issue_date as `datum dokumenta`, i.code as sifra, di.description as `artikal`, "
               " d.description as `opis dokumenta`, di.quantity as `kolicina`,  (di.quantity * di.price - "
               "COALESCE(di.discount, 0)) as `iznos` FROM document_item di INNER JOIN document d ON d.id = "
               "di.document_id INNER JOIN item i ON i.id = di.item_id where (%1 < %2 or :maxDate IS NULL)  AND (%1 "
               ">= %3 or :minDate IS NULL)  AND ((d.supplier_id = :home) OR (d.customer_id = :home) OR (:home = 0)) "
               "AND ((di.item_id = :item) OR :item IS NULL) AND di.quantity <> 0 AND d.status = 'ok'")
        .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":maxDate")),
             SqlPeriod::comparable(db, QStringLiteral(":minDate")));
}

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
    , m_card(Baza::instance()->threadConnection())
{
    buildWidgets();
    m_card.prepare(itemCardStatement(Baza::instance()->threadConnection()));
    m_card.bindValue(QStringLiteral(":home"), m_storeId);

    resultModel = new QSqlQueryModel(this);
    sortModel = new QSortFilterProxyModel(this);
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
    const QSqlDriver *driver = m_card.driver();
    m_card.bindValue(QStringLiteral(":minDate"), SqlPeriod::boundValue(driver, dtStart->dateTime()));
    m_card.bindValue(QStringLiteral(":maxDate"), SqlPeriod::boundValue(driver, dtEnd->dateTime()));
    m_card.bindValue(QStringLiteral(":item"), m_item ? QVariant(m_item->id()) : QVariant(QVariant::Int));
    if (!m_card.exec())
        qWarning() << objectName() << "Greska ucitavanja kartice artikla" << m_card.executedQuery();
    resultModel->setQuery(m_card);
    tableView->resizeColumnsToContents();
    // A failed load leaves a model without columns: there is no section to stretch.
    if (tableView->horizontalHeader()->count() > 3)
        tableView->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

void ItemHistoryForm::on_itemSearch_clicked()
{
    ItemSearchForm search;
    search.setModal(true);
    ModalDialog::exec(&search);
    // The card follows the dialog's choice even after Cancel, which means all items.
    setCardItem(search.selectedItem);
    on_showHistory_clicked();
}
