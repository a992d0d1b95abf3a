/*
 * Shows a period's sales in tabs, checks their totals and runs the fiscal printer's reports. The
 * constructor builds the widgets, prepares the statements and sets the models while `loading`
 * holds refreshes back. After that, selector changes lead to on_filter_clicked, which takes the
 * bounds from period(), binds them, starts the totals, loads just the visible table and passes the
 * awaited totals to showTotals. The X and Z buttons refresh the newest day first and keep its
 * total, because checkTurnover compares it with the sum the printer signals later. Deposits and
 * text tickets are passed to the printer's thread.
 */
#include "salesforshiftform.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "documentsearchform.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscalclosureform.h"
#include "gui/columnwidths.h"
#include "gui/datetimeproxymodel.h"
#include "gui/datetimerangetoolbutton.h"
#include "gui/decimalnumberdelegate.h"
#include "gui/tableview.h"
#include "gui/modaldialog.h"
#include "pos/engine/poscore.h"
#include "salestotalsquery.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/reports/cashflowmodel.h"
#include "trade/reports/taxsummodel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const char *const overviewGreen = "QLabel {color : green; }";
const char *const overviewRed = "QLabel {color : red; }";

// Two decimals with a point, whatever the locale. Amounts are also compared in this form, so 0.1 +
// 0.2 and 0.3 both become 0.30 and count as equal.
QString overviewAmount(double value)
{
    return QString::number(value, 'f', 2);
}

/// A period bound as the export's file name takes it; empty when open.
QString overviewFileStamp(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss")) : QString();
}

// The object name is more than a label: connectSlotsByName pairs it with a slot, so a button named
// zReport reaches on_zReport_clicked.
QToolButton *overviewButton(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

template<typename View> View *overviewTable(QTabWidget *tabs, const char *name, const QString &title)
{
    auto *view = new View(tabs);
    view->setObjectName(QLatin1String(name));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabs->addTab(view, title);
    return view;
}

/// `right` filled with blanks on its left up to `width` minus the length of `left`; never cut.
QString overviewTicketLine(const QString &left, const QString &right, int width)
{
    // With a width of 32, "2.00" takes 4 places and leaves 28 for "*1.50 = 3.00", which has 12
    // characters and so gets 16 blanks before it.
    return left + right.rightJustified(width - left.size(), QLatin1Char(' '));
}
} // namespace

QString SalesForShiftForm::itemsStatement()
{
    // Price is part of the grouping, so an item sold at two prices gives two rows. Receipts are
    // counted distinct because one document can hold several lines of an item. The column order
    // matters: the form sets number delegates on 4 to 7 and stretches 3, and the printed ticket
    // reads values by these aliases. WHERE 1=1 is there because the appended conditions begin with
    // AND.
    return QStringLiteral("SELECT dt.name as Dokument, count(DISTINCT d.id) as Racuna, i.code as Sifra, di.description "
                          "as Opis, SUM(di.quantity) as Kolicina, di.price as Cijena, sum(di.discount) as Popust, "
                          "SUM(di.total) as Ukupno FROM document_item di INNER JOIN item i on i.id = di.item_id INNER "
                          "JOIN document d ON d.id = di.document_id INNER JOIN document_type dt ON dt.id = d.type_id "
                          "WHERE 1=1 ")
        + PeriodSumModel::documentConditions()
        + QStringLiteral(" GROUP BY dt.name, i.code, di.item_id, di.description, di.price ORDER BY di.description");
}

QString SalesForShiftForm::paymentsStatement()
{
    // Grouping by the payment type's id as well as its name keeps two types of the same name
    // apart. The form relies on Vrsta being column 2 and Ukupno column 3.
    return QStringLiteral("SELECT dt.name as Dokument, count(DISTINCT d.id) as Racuna, pt.name as Vrsta, SUM(p.price) "
                          "as Ukupno")
        + QStringLiteral(" FROM ") + PeriodSumModel::paymentsOfDocuments()
        + QStringLiteral(
               " INNER JOIN payment_type pt ON pt.id = p.payment_type_id INNER JOIN document_type dt ON dt.id = "
               "d.type_id WHERE 1=1 ")
        + PeriodSumModel::documentConditions() + QStringLiteral(" GROUP BY dt.name, pt.id, pt.name");
}

QString SalesForShiftForm::totalsStatement()
{
    const QString conditions = PeriodSumModel::documentConditions();
    const QString payments = QStringLiteral(" FROM ") + PeriodSumModel::paymentsOfDocuments()
        + QStringLiteral(" INNER JOIN document_type dt ON dt.id = d.type_id WHERE ");
    const QString lines = QStringLiteral(" FROM document_item di INNER JOIN item i on i.id = di.item_id INNER JOIN "
                                         "document d ON d.id = di.document_id INNER JOIN document_type dt ON dt.id = "
                                         "d.type_id WHERE ");
    const QString documents
        = QStringLiteral(" FROM document d INNER JOIN document_type dt ON dt.id = d.type_id WHERE ");
    // Gives a scalar subselect for the select list, such as "(SELECT count(...) FROM ... WHERE ...
    // AND ...) NFiskal". `where` must not be empty, because the conditions after it start with
    // AND.
    const auto part
        = [&conditions](const QString &expression, const QString &sources, const QString &where, const char *alias) {
              return QStringLiteral("(SELECT ") + expression + sources + where + conditions + QStringLiteral(") ")
                  + QLatin1String(alias);
          };
    // One pass over the period's payments gives their total, the receipts and the
    // unsynchronised ones; the lines and the unfiscalised documents have their own.
    const QString paid = QStringLiteral("(SELECT SUM(CASE WHEN dt.fiscal = 3 THEN ROUND(p.price, 2) END) AS Ukupno, "
                                        "count(DISTINCT d.id) AS Racuna, count(DISTINCT CASE WHEN d.remote_id IS NULL "
                                        "THEN d.id END) AS NSync")
        + payments + QStringLiteral("(dt.fiscal > 0)") + conditions + QStringLiteral(") paid");
    // Payments and item lines are both summed over types with fiscal = 3, otherwise showTotals
    // would compare sums of different documents; the counts take fiscal > 0. A CASE without ELSE
    // yields NULL, which SUM and COUNT pass over. As an aggregate without GROUP BY, `paid` gives
    // one row even for an empty period.
    return QStringLiteral("SELECT paid.Ukupno AS Ukupno, paid.Racuna AS Racuna, ")
        + part(QStringLiteral("ROUND(SUM(di.total), 2)"), lines, QStringLiteral("(dt.fiscal = 3)"), "Artikli")
        + QStringLiteral(", ")
        + part(QStringLiteral("count(DISTINCT d.id)"), documents,
               QStringLiteral("(dt.fiscal > 0) AND d.fiscal_id IS NULL"), "NFiskal")
        + QStringLiteral(", paid.NSync AS NSync FROM ") + paid;
}

void Ui_SalesForShiftForm::setupUi(QWidget *form)
{
    form->setWindowTitle(QStringLiteral("Pregled prodaje za period"));
    form->resize(1203, 739);
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(form);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    grid->addWidget(scroll, 0, 0);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);

    auto *top = new QHBoxLayout;
    tabWidget = new QTabWidget(content);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    selectFiscal = new QComboBox;
    selectFiscal->setObjectName(QStringLiteral("selectFiscal"));
    // period() switches on these tab indexes: fiscal day 0, shift 1, free range 2.
    tabWidget->addTab(selectFiscal, QStringLiteral("Fiskalni dan"));
    selectShift = new QComboBox;
    selectShift->setObjectName(QStringLiteral("selectShift"));
    tabWidget->addTab(selectShift, QStringLiteral("Smjena"));
    auto *range = new QWidget;
    auto *rangeGrid = new QGridLayout(range);
    auto *from = new QLabel(QStringLiteral("[od "), range);
    from->setObjectName(QStringLiteral("label"));
    from->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *to = new QLabel(QStringLiteral("do)"), range);
    to->setObjectName(QStringLiteral("label_2"));
    to->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    dtStart = new QDateTimeEdit(range);
    dtEnd = new QDateTimeEdit(range);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    for (QDateTimeEdit *edit : { dtStart, dtEnd }) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCurrentSection(QDateTimeEdit::YearSection);
    }
    dtRange = new DateTimeRangeToolButton(range);
    dtRange->setObjectName(QStringLiteral("dtRange"));
    dtRange->setText(QStringLiteral("..."));
    dtRange->setIcon(QIcon(QStringLiteral(":/RES/Calendar.png")));
    dtRange->setIconSize(QSize(32, 32));
    dtRange->setPopupMode(QToolButton::InstantPopup);
    rangeGrid->addWidget(from, 0, 0);
    rangeGrid->addWidget(to, 0, 1);
    rangeGrid->addWidget(dtStart, 1, 0);
    rangeGrid->addWidget(dtEnd, 1, 1);
    rangeGrid->addWidget(dtRange, 1, 2);
    tabWidget->addTab(range, QStringLiteral("Period"));
    top->addWidget(tabWidget, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    auto *row = new QHBoxLayout;
    cashInOut = overviewButton(content, "cashInOut", QStringLiteral("Uplata\nIsplata"), ":/RES/moneybag.png");
    report = overviewButton(content, "report", QString::fromUtf8("Fiskalni\nIzvještaj"), ":/RES/Invoice.png");
    xReport = overviewButton(content, "xReport", QStringLiteral("Presjek\nStanja"), ":/RES/Invoice.png");
    zReport = overviewButton(content, "zReport", QStringLiteral("Kraj\nDana"), ":/RES/Invoice.png");
    filter = overviewButton(content, "filter", QString::fromUtf8("Osvježi"), ":/RES/refresh.png");
    for (QToolButton *button : { cashInOut, report, xReport, zReport, filter })
        row->addWidget(button);
    buttons->addLayout(row);
    top->addLayout(buttons);
    column->addLayout(top);

    tableTab = new QTabWidget(content);
    tableTab->setObjectName(QStringLiteral("tableTab"));
    documentSearchForm = new DocumentSearchForm(tableTab);
    documentSearchForm->setObjectName(QStringLiteral("documentSearchForm"));
    tableTab->addTab(documentSearchForm, QStringLiteral("Dokumenti"));
    items = overviewTable<TableView>(tableTab, "items", QStringLiteral("Artikli"));
    items->setContextMenuPolicy(Qt::ActionsContextMenu);
    payments = overviewTable<QTableView>(tableTab, "payments", QString::fromUtf8("Plaćanja"));
    taxSum = overviewTable<QTableView>(tableTab, "taxSum", QStringLiteral("Porezi"));
    cashFlow = overviewTable<QTableView>(tableTab, "cashFlow", QStringLiteral("Gotovina"));
    discount = overviewTable<QTableView>(tableTab, "discount", QStringLiteral("Popusti"));
    column->addWidget(tableTab, 1);

    auto *status = new QHBoxLayout;
    status->addStretch();
    nFiscalCount = new QLabel(content);
    nFiscalCount->setObjectName(QStringLiteral("nFiscalCount"));
    nSyncCount = new QLabel(content);
    nSyncCount->setObjectName(QStringLiteral("nSyncCount"));
    nSyncCount->setWordWrap(true);
    paymentSum = new QLabel(QStringLiteral("Ukupno:"), content);
    paymentSum->setObjectName(QStringLiteral("paymentSum"));
    paymentSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paymentSum->setWordWrap(true);
    for (QLabel *label : { nFiscalCount, nSyncCount, paymentSum })
        status->addWidget(label);
    column->addLayout(status);

    // Has to come last: it looks through the named children the form has by now and connects them
    // to slots such as on_filter_clicked. A widget renamed, or added after this call, would not
    // reach its slot.
    QMetaObject::connectSlotsByName(form);
}

SalesForShiftForm::SalesForShiftForm(int homeId, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_SalesForShiftForm)
    , itemsQuery(QSqlDatabase())
    , paymentsQuery(QSqlDatabase())
    , homeId(homeId)
{
    setObjectName(QStringLiteral("SalesForShiftForm"));
    ui->setupUi(this);

    ui->items->addExportAction();
    ui->items->setProperty("open", true);
    connect(ui->documentSearchForm, &DocumentSearchForm::dataChanged, this, &SalesForShiftForm::on_filter_clicked);
    ui->documentSearchForm->hideFilter();
    connect(ui->documentSearchForm, &QObject::destroyed, this, &QWidget::close);
    // Closing deletes the form, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->dtRange, &DateTimeRangeToolButton::startDateTimeChanged, ui->dtStart, &QDateTimeEdit::setDateTime);
    connect(ui->dtRange, &DateTimeRangeToolButton::endDateTimeChanged, ui->dtEnd, &QDateTimeEdit::setDateTime);

    auto *delegate = new DecimalNumberDelegate(this);
    // Columns 4 to 7 are quantity, price, discount and total in itemsStatement.
    for (int c = 4; c <= 7; ++c)
        ui->items->setItemDelegateForColumn(c, delegate);
    ui->payments->setItemDelegateForColumn(3, delegate);
    for (int c : { 0, 2, 3 })
        ui->taxSum->setItemDelegateForColumn(c, delegate);
    ui->cashFlow->setItemDelegateForColumn(1, delegate);

    taxSumModel = new TaxSumModel(this);
    cashFlowModel = new CashFlowModel(this);
    itemsModel = new QSqlQueryModel(this);
    ui->taxSum->setModel(taxSumModel);
    ui->cashFlow->setModel(cashFlowModel);
    ui->items->setModel(itemsModel);
    // Prepared once; each refresh only binds new values and executes. The form of the date
    // comparison is thus settled here, by the default connection.
    itemsQuery.prepare(itemsStatement());
    paymentsModel = new QSqlQueryModel(this);
    ui->payments->setModel(paymentsModel);
    paymentsQuery.prepare(paymentsStatement());
    totalsQuery = new SalesTotalsQuery(totalsStatement(), this);

    shiftModel = new QSqlRelationalTableModel(this, QSqlDatabase::database());
    shiftModel->setTable(QStringLiteral("shift"));
    // Column 2 then shows the user's name in place of the id. The index counts the table's full
    // set of columns, so this stands before the removals, and select() needs the relation to join
    // the user table.
    shiftModel->setRelation(2, QSqlRelation(QStringLiteral("user"), QStringLiteral("id"), QStringLiteral("username")));
    shiftModel->setSort(shiftModel->fieldIndex(QStringLiteral("id")), Qt::DescendingOrder);
    if (!shiftModel->select())
        qWarning() << objectName() << shiftModel->lastError().text();
    // From the highest index down: removing a column moves the later ones left, so taking 1 first
    // would make 6 and 7 mean other columns. Only the model loses them, not the database table.
    for (int c : { 7, 6, 1 })
        shiftModel->removeColumns(c, 1);
    // A shift's start and end, UTC or offset text on SQLite, read as local time; the proxy
    // keeps the rows in the model's order, so a picked row is the model's row.
    auto *shifts = new DateTimeProxyModel(this);
    shifts->setSourceModel(shiftModel);
    shiftView = new QTableView(this);
    shiftView->setModel(shifts);
    shiftView->verticalHeader()->hide();
    shiftView->setSelectionBehavior(QAbstractItemView::SelectRows);
    shiftView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 1 is the user name, moved here from 2 when the old column 1 was removed.
    shiftView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->selectShift->setModel(shifts);
    ui->selectShift->setView(shiftView);

    auto *days = new QListView(this);
    days->setModel(FiscalClosureModel::instance());
    days->setStyleSheet(QStringLiteral("QAbstractItemView::item{height: 50px}"));
    days->setModelColumn(1);
    ui->selectFiscal->setModel(FiscalClosureModel::instance());
    ui->selectFiscal->setModelColumn(1);
    ui->selectFiscal->setView(days);

    const QList<QObject *> printers = Object::findClass(QStringLiteral("FiscalPrinter"));
    if (printers.size() == 1)
        printer = qobject_cast<FiscalPrinter *>(printers.first());
    if (printer) {
        // UniqueConnection is combined with the automatic type, so a signal raised in the
        // printer's own thread is queued and the slot opens its message box in the GUI thread.
        connect(printer, &FiscalPrinter::zReportCompleted, this, &SalesForShiftForm::zReportCompleted,
                Qt::UniqueConnection);
        connect(printer, &FiscalPrinter::xReportCompleted, this, &SalesForShiftForm::xReportCompleted,
                Qt::UniqueConnection);
    } else {
        // With several printers none is taken: a report must not go to a printer nobody chose.
        qWarning() << objectName() << "Nije pronadjen fiskalni stampac, stampa nije moguca"
                   << "(pronadjeno" << printers.size() << ")";
    }

    const QDate today = SystemClock::now().date();
    // Midnight today to midnight tomorrow: the stop bound is exclusive, so this covers the whole
    // of today and nothing of tomorrow.
    ui->dtStart->setDate(today);
    ui->dtEnd->setDate(today.addDays(1));
    ui->dtStart->setCurrentSection(QDateTimeEdit::DaySection);

    // A fiscaliser that is a printer gets the X and Z buttons, another kind gets the period
    // report. With no fiscaliser the three buttons stay visible.
    if (Fiscalizer *fiscalizer = Fiscalizer::instance()) {
        if (qobject_cast<FiscalPrinter *>(fiscalizer)) {
            ui->report->hide();
        } else {
            ui->xReport->hide();
            ui->zReport->hide();
        }
    }

    // Setting the models and dates above can already fire the selector slots, which return at once
    // because of this flag. One refresh now fills the window.
    loading = false;
    on_filter_clicked();
}

SalesForShiftForm::~SalesForShiftForm()
{
    // Frees only the struct of pointers; the widgets belong to the form's child tree.
    delete ui;
}

void SalesForShiftForm::period(QDateTime *start, QDateTime *end)
{
    *start = QDateTime();
    *end = QDateTime();
    switch (ui->tabWidget->currentIndex()) {
    case 0: {
        *start = SystemClock::now();
        *end = *start;
        // With no fiscal day in the list, start and stop stay at the same moment, and since the
        // stop is exclusive no document matches.
        if (ui->selectFiscal->count() == 0)
            break;
        if (ui->selectFiscal->currentIndex() < 0)
            ui->selectFiscal->setCurrentIndex(0);
        // A row missing from the list counts as no day: an empty period.
        if (const FiscalClosure *day = FiscalClosureModel::instance()->at(ui->selectFiscal->currentIndex())) {
            *start = day->startedAt();
            *end = day->closedAt();
        }
        break;
    }
    case 1: {
        const int row = ui->selectShift->currentIndex();
        if (row >= 0) {
            // Taken from the source model, not the proxy, so these are the stored values rather
            // than the displayed ones. Reading by name keeps this independent of the removed
            // columns. A shift with no end recorded leaves the stop null, thus open.
            const QSqlRecord shift = shiftModel->record(row);
            *start = shift.value(QStringLiteral("start")).toDateTime();
            *end = shift.value(QStringLiteral("end")).toDateTime();
        }
        break;
    }
    case 2:
        *start = ui->dtStart->dateTime();
        *end = ui->dtEnd->dateTime();
        break;
    default: break;
    }
}

void SalesForShiftForm::on_filter_clicked()
{
    // This also covers the time before totalsQuery is created in the constructor.
    if (loading)
        return;
    QDateTime start;
    QDateTime end;
    period(&start, &end);
    ui->items->setProperty("file", overviewFileStamp(start) + QLatin1Char('-') + overviewFileStamp(end));
    // Both queries are bound whichever table is visible, because on_fReport_clicked executes both
    // and reads the printed bounds back from itemsQuery.
    for (SqlQuery *query : { &itemsQuery, &paymentsQuery })
        PeriodSumModel::bindPeriod(*query, start, end, homeId);
    qDebug() << objectName() << "Filetring " << start << end << homeId;

    QElapsedTimer watch;
    watch.start();
    // The totals are read while the table loads (on MariaDB, where they have a connection
    // of their own); the status line waits for both.
    totalsQuery->start(start, end, homeId);
    // Only the visible table is loaded, which is why a change of tab has to refresh. The cases
    // follow the order in which setupUi adds the tabs: documents 0, items 1, payments 2, taxes 3,
    // cash 4.
    switch (ui->tableTab->currentIndex()) {
    case 0: ui->documentSearchForm->filterDate(start, end); break;
    case 1:
        if (!itemsQuery.exec())
            qWarning() << "Greska pretrage prodatih artikala za period " << itemsQuery.lastQuery();
        itemsModel->setQuery(itemsQuery);
        ColumnWidths::fitToContents(ui->items);
        // A failed query has no columns, and a header must not be given a mode for a section it
        // lacks. Column 3 is Opis, which takes the spare width.
        if (itemsModel->columnCount() > 3)
            ui->items->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        break;
    case 2:
        if (!paymentsQuery.exec())
            qWarning() << "Greska pretrage placanja za period" << paymentsQuery.lastQuery();
        paymentsModel->setQuery(paymentsQuery);
        ColumnWidths::fitToContents(ui->payments);
        if (paymentsModel->columnCount() > 2)
            ui->payments->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        break;
    case 3: taxSumModel->load(start, end, homeId); break;
    case 4: cashFlowModel->load(start, end, homeId); break;
    default: break;
    }
    const qint64 tableTime = watch.elapsed();
    // No branch above returns early, so each started totals query is collected here before the
    // slot ends.
    const SalesTotals totals = totalsQuery->wait();
    // Counted from the same start as tableTime: 40 and 55 mean the totals kept the window waiting
    // 15 ms more after the table was loaded.
    const qint64 totalsTime = watch.elapsed();
    // Without a totals row the earlier figures stay in the members and are shown again; the two
    // warning counts come from this result either way.
    if (totals.found) {
        m_paymentsTotal = totals.paymentsTotal;
        m_receiptCount = totals.receiptCount;
        m_itemsTotal = totals.itemsTotal;
    }
    showTotals(totals.unfiscalised, totals.unsynchronised);
    qDebug() << "Trajanja faza pretrage pregleda prodaje"
             << QStringLiteral("(%1, %2, %3)").arg(tableTime).arg(totalsTime).arg(watch.elapsed());
}

void SalesForShiftForm::showTotals(int unfiscalised, int unsynchronised)
{
    // Sums of REAL columns can differ in the last bit: compare what is shown.
    const QString payments = overviewAmount(m_paymentsTotal);
    const QString items = overviewAmount(m_itemsTotal);
    const QString count = QStringLiteral("Broj izdatih racuna: ") + QString::number(m_receiptCount);
    // Texts are compared, so 100.00 against 100.004 agrees, while 100.00 against 99.99 turns the
    // line red with both sums spelled out.
    if (payments == items) {
        ui->paymentSum->setStyleSheet(QLatin1String(overviewGreen));
        ui->paymentSum->setText(count + QStringLiteral(", Ukupno: ") + payments);
    } else {
        ui->paymentSum->setStyleSheet(QLatin1String(overviewRed));
        ui->paymentSum->setText(count + QStringLiteral(", Ukupno po artiklima: ") + items
                                + QStringLiteral(", Ukupno placanja: ") + payments);
    }
    // A count below 1 empties the label, which also takes away a warning left by an earlier
    // period.
    const auto warn = [](QLabel *label, int number, const char *text) {
        if (number >= 1) {
            label->setStyleSheet(QLatin1String(overviewRed));
            label->setText(QLatin1String(text) + QString::number(number));
        } else {
            label->setText(QString());
        }
    };
    warn(ui->nFiscalCount, unfiscalised, "Broj nefiskalizovanih dokumenata: ");
    warn(ui->nSyncCount, unsynchronised, "Broj nesinhronizovanih dokumenata: ");
}

void SalesForShiftForm::on_tabWidget_currentChanged(int)
{
    on_filter_clicked();
}

void SalesForShiftForm::on_tableTab_currentChanged(int)
{
    on_filter_clicked();
}

void SalesForShiftForm::on_selectFiscal_currentIndexChanged(int index)
{
    // An index of -1 means no selection, as during a model reset. A day picked while another tab
    // is in front does not change the period shown, so it needs no refresh.
    if (index != -1 && ui->tabWidget->currentIndex() == 0)
        on_filter_clicked();
}

void SalesForShiftForm::on_selectShift_currentIndexChanged(int index)
{
    if (index != -1 && ui->tabWidget->currentIndex() == 1)
        on_filter_clicked();
}

void SalesForShiftForm::on_dtStart_dateChanged(const QDate &date)
{
    // The end moves to the day after the new start and keeps its time of day; the refresh comes
    // through on_dtEnd_dateChanged. An end chosen earlier is replaced, so a start has to be set
    // before its end.
    ui->dtEnd->setDate(date.addDays(1));
}

void SalesForShiftForm::on_dtEnd_dateChanged(const QDate &)
{
    if (ui->tabWidget->currentIndex() == 2)
        on_filter_clicked();
}

// ---- X and Z reports, period report, cash ------------------------------------------

void SalesForShiftForm::refreshNewestDay()
{
    // The selection changes would refresh on their own; one refresh after both is enough.
    loading = true;
    // Row 0 is taken as the newest day. Both changes are needed, since period() looks at the day
    // list only while tab 0 is in front.
    ui->selectFiscal->setCurrentIndex(0);
    ui->tabWidget->setCurrentIndex(0);
    loading = false;
    on_filter_clicked();
    // Copied after the refresh, because a later one can overwrite m_paymentsTotal before the
    // printer answers.
    m_reportTotal = m_paymentsTotal;
    m_reportTotalKept = true;
}

void SalesForShiftForm::on_xReport_clicked()
{
    // Comes before the printer is started, so that the expected total is already kept when
    // xReportCompleted arrives.
    refreshNewestDay();
    if (printer)
        printer->xReportUser();
}

void SalesForShiftForm::on_zReport_clicked()
{
    refreshNewestDay();
    if (printer)
        printer->zReportUser();
}

void SalesForShiftForm::xReportCompleted(double sum)
{
    checkTurnover(sum, QStringLiteral("X Izvjestaj se poklapa sa pregledom prodaje: ") + overviewAmount(sum));
}

void SalesForShiftForm::zReportCompleted(double sum, int id)
{
    checkTurnover(
        sum, QStringLiteral("Z Izvjestaj zavrsen: ") + QString::number(id) + QLatin1Char(' ') + overviewAmount(sum));
}

void SalesForShiftForm::checkTurnover(double sum, const QString &agreement)
{
    // Before the X or Z button has been used there is no kept total, so the last refresh serves
    // instead. Once set, the flag stays set for the life of the form.
    const double recorded = m_reportTotalKept ? m_reportTotal : m_paymentsTotal;
    const QString printed = overviewAmount(sum);
    const QString application = overviewAmount(recorded);
    QString message = agreement;
    if (printed == application) {
        qInfo() << objectName() << message;
    } else {
        // The difference keeps its sign: 150.00 printed against 148.50 here gives 1.50, and a
        // negative figure means the application has recorded more.
        message = QStringLiteral("Promet na fiskalnom stampacu ") + printed
            + QStringLiteral("\nse ne poklapa sa prometom u aplikaciji ") + application
            + QStringLiteral("\n(razlika je ") + overviewAmount(sum - recorded) + QStringLiteral(")")
            + QString::fromUtf8("\nProvjerite da li su svi dokumenti fiskalizovani\n(Pretraga "
                                "dokumenata/žurnal sa fiskalnog)");
        qWarning() << objectName() << message;
    }
    QMessageBox box;
    box.setText(message);
    // Over this window only: the window of critical lines stays closable.
    ModalDialog::placeOver(&box, this);
    Baza::runDialog(&box);
}

void SalesForShiftForm::on_report_clicked()
{
    QDateTime start;
    QDateTime end;
    period(&start, &end);
    // The bounds are captured by value because the call can run after this slot has returned.
    if (Fiscalizer *fiscalizer = Fiscalizer::instance()) {
        // A fiscal printer works in its own thread: the report runs there.
        QMetaObject::invokeMethod(fiscalizer, [fiscalizer, start, end] { fiscalizer->sumReport(start, end); });
    }
}

void SalesForShiftForm::on_cashInOut_clicked()
{
    FiscalClosureForm form;
    if (Baza::runDialog(&form) != QDialog::Accepted)
        return;
    form.applyToEngine();
}

void SalesForShiftForm::on_deposit_clicked()
{
    QInputDialog input;
    input.setWindowFlag(Qt::WindowStaysOnTopHint);
    input.setWindowTitle(QStringLiteral("Uplata/Isplata gotovine"));
    input.setCancelButtonText(QStringLiteral("Odustani"));
    input.setLabelText(QStringLiteral("Za uplatu unesite pozitivan iznos\nZa isplatu unesite negativan iznos"));
    input.setInputMode(QInputDialog::TextInput);
    if (Baza::runDialog(&input) != QDialog::Accepted)
        return;
    bool number = false;
    double amount = input.textValue().trimmed().toDouble(&number);
    // "inf", "nan" and overflowing figures come back non-finite: no printer takes them.
    if (!std::isfinite(amount)) {
        qCritical() << objectName() << "Iznos nije ispravan, depozit nije poslat" << input.textValue();
        return;
    }
    if (!number)
        amount = 0;
    qDebug() << objectName() << "Depozit " << amount;
    // onPrinter does not test `printer`, so its callers do.
    if (!printer)
        return;
    // A local pointer is captured rather than `this`, since the form may be closed and deleted
    // before the call runs in the printer's thread.
    FiscalPrinter *target = printer;
    onPrinter([target, amount] { target->deposit(amount); });
}

// The printer is the context object: a call from another thread is queued in its event loop, one
// from the same thread runs at once. `printer` must not be null, and `call` must hold copies of
// the locals it uses, as it may outlive the caller.
template<typename Call> void SalesForShiftForm::onPrinter(Call call)
{
    QMetaObject::invokeMethod(printer, call);
}

// ---- printed overview ------------------------------------------------------------

void SalesForShiftForm::on_fReport_clicked()
{
    on_filter_clicked();
    if (!printer)
        return;
    FiscalPrinter *target = printer;
    const int width = target->textSize();
    QStringList lines { QStringLiteral("Pregled prodaje") };
    // Read back from the query, so that the heading shows the bounds the rows are selected by,
    // turned into local time whatever type they were bound as.
    const QDateTime start = itemsQuery.boundValue(QStringLiteral(":minDate")).toDateTime().toLocalTime();
    QDateTime end = itemsQuery.boundValue(QStringLiteral(":maxDate")).toDateTime().toLocalTime();
    // An open stop is printed as the present moment; the queries themselves still run without an
    // upper bound.
    if (!end.isValid())
        end = SystemClock::now();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    lines << QStringLiteral("Od ") + (start.isValid() ? start.toString(format) : QString())
          << QStringLiteral("Do ") + end.toString(format);
    const QString rule(width, QLatin1Char('-'));
    lines << rule;
    // The refresh executes this query only when the items tab is in front, so it is run again
    // here. A failure leaves out the item rows, and the rest of the ticket still prints.
    if (itemsQuery.exec()) {
        while (itemsQuery.next()) {
            const double discount = itemsQuery.value(QStringLiteral("Popust")).toDouble();
            const QString quantity = overviewAmount(itemsQuery.value(QStringLiteral("Kolicina")).toDouble());
            QString right = QLatin1Char('*') + overviewAmount(itemsQuery.value(QStringLiteral("Cijena")).toDouble());
            // A discount of 0.30 at a price of 1.50 with a total of 2.70 gives "*1.50[-0.30] =
            // 2.70"; the sign is turned so that a reduction reads as negative.
            if (discount != 0)
                right += QLatin1Char('[') + overviewAmount(-discount) + QLatin1Char(']');
            right += QStringLiteral(" = ") + overviewAmount(itemsQuery.value(QStringLiteral("Ukupno")).toDouble());
            lines << itemsQuery.value(QStringLiteral("Opis")).toString() << overviewTicketLine(quantity, right, width)
                  << QString();
        }
    }
    lines << rule;
    // One line for each pair of document type and payment type, as paymentsStatement groups them;
    // the document type itself is not printed.
    if (paymentsQuery.exec()) {
        while (paymentsQuery.next()) {
            lines << overviewTicketLine(
                paymentsQuery.value(QStringLiteral("Vrsta")).toString() + QStringLiteral(": "),
                overviewAmount(paymentsQuery.value(QStringLiteral("Ukupno")).toString().toDouble()), width);
        }
    }
    // The whole ticket is one call, so no other queued printer call can fall between opening and
    // closing it. `lines` is captured as a copy, being local to this slot.
    onPrinter([target, lines] {
        target->openTicket();
        for (const QString &line : lines)
            target->printTicketText(line);
        target->closeTicket();
    });
}
