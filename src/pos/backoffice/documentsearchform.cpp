#include "documentsearchform.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlperiod.h"
#include "fiscaliddelegate.h"
#include "gui/actionlineedit.h"
#include "gui/columnwidths.h"
#include "gui/datetimeproxymodel.h"
#include "gui/decimalnumberdelegate.h"
#include "gui/numpadlineedit.h"
#include "gui/widgets.h"
#include "pos/engine/poscore.h"
#include "trade/documents/document.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/reports/periodsummodel.h"
#include "trade/reports/report.h"
#include "trade/reports/reportmodel.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QSortFilterProxyModel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The fiscal filter of the radio buttons: every document, fiscalised ones, the others.
enum FiscalFilter { AllDocuments = 0, Fiscalised = 1, NotFiscalised = 2 };

// The browse list for the driver of the default connection. On both, documents of one
// moment are listed in the order they were written: the issue time alone leaves their
// order to the plan, which an index can turn round between two refreshes.
QString documentBrowseStatement()
{
    const QSqlDatabase db = QSqlDatabase::database();
    const QSqlDriver *driver = db.driver();
    const QString columns = QStringLiteral(
        "SELECT d.id ID, dt.name Dokument, d.issue_date Datum, d.remote_id ServerID, c.name as Klijent, d.description "
        "Opis, d.status Status, d.fiscal_id FiskalID, d.code Sifra, ");
    const QString joins = QStringLiteral(" LEFT JOIN subject c on c.id = d.customer_id LEFT JOIN document_type dt on "
                                         "dt.id = d.type_id ");
    // On SQLite the stored texts come in more than one form (the program's own carries a
    // "T" and its offset): the issue date and the bounds are compared as moments.
    const auto period = [&db](const char *table) {
        const QString issued = SqlPeriod::comparable(db, QStringLiteral("%1.issue_date").arg(QLatin1String(table)));
        return QStringLiteral("(%1 < %2 OR :dtEnd IS NULL) AND (%1 >= %3 OR :dtStart IS NULL)")
            .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":dtEnd")),
                 SqlPeriod::comparable(db, QStringLiteral(":dtStart")));
    };
    const QString filter = QStringLiteral(
        "WHERE 1=1 AND d.type LIKE :pType AND (d.customer_id = :pCustomer OR :pCustomer IS NULL) AND (d.supplier_id "
        "= :pSupplier OR :pSupplier IS NULL) AND ") + period("d");
    const QString fiscal = QStringLiteral(
        " AND (:pFiscal = 0 OR (:pFiscal = 1 AND d.fiscal_id IS NOT NULL AND d.fiscal_id <> 0) OR (:pFiscal = 2 AND "
        "(d.fiscal_id IS NULL OR d.fiscal_id = 0)))");
    const auto amountBetween = [](const char *total) {
        return QStringLiteral("(%1 >= :priceMin OR :priceMin = 0 OR :priceMin IS NULL) AND (%1 <= :priceMax OR "
                              ":priceMax = 0 OR :priceMax IS NULL)")
            .arg(QLatin1String(total));
    };
    const QString order = QStringLiteral(" ORDER BY d.issue_date desc, d.id");
    if (!driver || driver->dbmsType() != QSqlDriver::SQLite) {
        // MariaDB sums a joined per-document sum by building a small temporary table for
        // every listed document (on a young database it even rescans every line for each
        // one); a sum per row reads only the document's own lines through their index.
        // The amount bounds then apply to that sum, after the rows are picked.
        return columns
            + QStringLiteral("(select sum(i.total) from document_item i where i.document_id = d.id) Ukupno FROM "
                             "document d")
            + joins + filter + fiscal + QStringLiteral(" HAVING ") + amountBetween("Ukupno") + order;
    }
    // SQLite sums every line of every document first and takes no index through
    // julianday() or "OR :dtStart IS NULL": there the sums are limited to the documents of
    // the period, and a plain text range of days around it, wider than any stored form
    // can stray, picks the rows the exact comparison then judges.
    const auto days = [](const char *table) {
        return QStringLiteral(" AND %1.issue_date >= :dayStart AND %1.issue_date < :dayEnd").arg(QLatin1String(table));
    };
    const QString sums = QStringLiteral("(select i.document_id, sum(i.total) as total from document_item i JOIN "
                                        "document p ON p.id = i.document_id WHERE ")
        + period("p") + days("p") + QStringLiteral(" GROUP BY i.document_id)");
    return columns + QStringLiteral("t.total Ukupno FROM document d LEFT JOIN  ") + sums
        + QStringLiteral(" t  ON d.id = t.document_id") + joins + filter + days("d") + QStringLiteral(" AND ")
        + amountBetween("t.total") + fiscal + order;
}

// An amount typed in a bound field: anything that is not a plain number means no bound.
double amountBound(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(value) ? value : 0;
}
} // namespace

int DocumentSearchForm::exportPause = 5000;
std::function<QString()> DocumentSearchForm::browseStatement = documentBrowseStatement;

DocumentSearchForm::DocumentSearchForm(QWidget *parent)
    : QWidget(parent)
    , query(QSqlDatabase())
{
    buildWidgets();
    setupDocumentActions();
    setAttribute(Qt::WA_DeleteOnClose);

    if (query.exec(QStringLiteral("SELECT DISTINCT type FROM document"))) {
        m_type->addItem(QStringLiteral("%"));
        while (query.next())
            m_type->addItem(query.value(0).toString());
    } else {
        qCritical() << "greška pretrage vrsta dokumenata " << query.lastError().text();
    }
    query.clear();
    // The period's documents are found through the index on their date.
    PeriodSumModel::ensurePeriodIndex();

    model = new QSqlQueryModel(this);
    // "Datum" as stored is UTC or offset text on SQLite: shown as local time.
    proxy = new DateTimeProxyModel(this);
    proxy->setSourceModel(model);
    m_table->setModel(proxy);
    auto *delegate = new DecimalNumberDelegate(this);
    delegate->setDecimalPlaces(2);
    delegate->setBold(false);
    m_amountDelegate = delegate;
    m_fiscalIdDelegate = new FiscalIdDelegate(this);

    QMetaObject::connectSlotsByName(this);

    if (!parent)
        m_dtStart->setDate(SystemClock::now().date());

    if (PosCore *core = pos()) {
        connect(core, &PosCore::busyChanged, this, &QWidget::setDisabled);
        connect(core, &PosCore::fiscalReceiptCompleted, this, &DocumentSearchForm::dataChanged);
    }

    m_customer->setToolTip(QStringLiteral("Kupac/Komitent"));
    QAction *admin = m_customer->addAction(QIcon(QStringLiteral(":/RES/Admin.png")), QLineEdit::LeadingPosition);
    admin->setToolTip(QStringLiteral("Odaberi kupca"));
    QAction *search = m_customer->addAction(QIcon(QStringLiteral(":/RES/Search.png")), QLineEdit::TrailingPosition);
    search->setToolTip(QStringLiteral("Odaberi kupca"));
    QAction *broom = m_customer->addAction(QIcon(QStringLiteral(":/RES/broom.png")), QLineEdit::TrailingPosition);
    broom->setToolTip(QStringLiteral("Poništi izbor kupca"));
    broom->setObjectName(QStringLiteral("clearCustomerAction"));
    connect(admin, &QAction::triggered, this, &DocumentSearchForm::on_findCustomer_clicked);
    connect(search, &QAction::triggered, this, &DocumentSearchForm::on_findCustomer_clicked);
    connect(broom, &QAction::triggered, this, &DocumentSearchForm::clearCustomer);
}

DocumentSearchForm::~DocumentSearchForm() = default;

void DocumentSearchForm::buildWidgets()
{
    setWindowTitle(QStringLiteral("Pretraga dokumenata"));
    auto *layout = new QVBoxLayout(this);
    constexpr Widgets::ButtonLook look(Qt::ToolButtonTextUnderIcon);

    m_filterGrid = new QGridLayout;
    m_filterGrid->addWidget(Widgets::toolButton(QStringLiteral("cancel"), QStringLiteral(":/RES/Cancel.png"),
                                                QStringLiteral("[Esc]\nodustani "), this, look,
                                                QKeySequence(QStringLiteral("Esc"))),
                            0, 0, 3, 1);
    auto *label4 = new QLabel(QStringLiteral("Lokacija"), this);
    label4->setObjectName(QStringLiteral("label_4"));
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("code"));
    m_code->setReadOnly(true);
    auto *label2 = new QLabel(QStringLiteral("Dokument"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("type"));
    label2->setBuddy(m_type);
    auto *label = new QLabel(QStringLiteral("Klijent"), this);
    label->setObjectName(QStringLiteral("label"));
    m_filterGrid->addWidget(label4, 0, 1);
    m_filterGrid->addWidget(label2, 1, 1);
    m_filterGrid->addWidget(label, 2, 1);
    m_filterGrid->addWidget(m_code, 0, 2);
    m_filterGrid->addWidget(m_type, 1, 2);
    m_filterGrid->addWidget(Widgets::toolButton(QStringLiteral("findCustomer"), QStringLiteral(":/RES/Search.png"),
                                                QStringLiteral("[Ctrl+F]\nKlijent"), this, look),
                            0, 3, 3, 1);

    m_fiscalFilter = new QButtonGroup(this);
    const QStringList radios { QStringLiteral("Svi"), QStringLiteral("Fiskalni"), QStringLiteral("Nefiskalni") };
    for (int i = 0; i < radios.size(); ++i) {
        auto *radio = new QRadioButton(radios.at(i), this);
        radio->setObjectName(i == 0 ? QStringLiteral("radioButton") : QStringLiteral("radioButton_%1").arg(i + 1));
        radio->setChecked(i == 0);
        m_fiscalFilter->addButton(radio, i);
        m_filterGrid->addWidget(radio, i, 4);
    }

    auto *label7 = new QLabel(QStringLiteral("datum [od-do)"), this);
    label7->setObjectName(QStringLiteral("label_7"));
    m_dtStart = new QDateTimeEdit(this);
    m_dtStart->setObjectName(QStringLiteral("dtStart"));
    m_dtEnd = new QDateTimeEdit(this);
    m_dtEnd->setObjectName(QStringLiteral("dtEnd"));
    for (QDateTimeEdit *edit : { m_dtStart, m_dtEnd }) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    m_filterGrid->addWidget(label7, 0, 5);
    m_filterGrid->addWidget(m_dtStart, 1, 5);
    m_filterGrid->addWidget(m_dtEnd, 2, 5);

    auto *label3 = new QLabel(QStringLiteral("iznos [od-do]"), this);
    label3->setObjectName(QStringLiteral("label_3"));
    m_priceMin = new NumpadLineEdit(this);
    m_priceMin->setObjectName(QStringLiteral("priceMin"));
    m_priceMax = new NumpadLineEdit(this);
    m_priceMax->setObjectName(QStringLiteral("priceMax"));
    m_filterGrid->addWidget(label3, 0, 6);
    m_filterGrid->addWidget(m_priceMin, 1, 6);
    m_filterGrid->addWidget(m_priceMax, 2, 6);
    m_filterGrid->addWidget(Widgets::toolButton(QStringLiteral("filter"), QStringLiteral(":/RES/Funnel.png"),
                                                QStringLiteral("[F3]\nfiltriraj"), this, look,
                                                QKeySequence(QStringLiteral("F3"))),
                            0, 7, 3, 1);
    layout->addLayout(m_filterGrid);

    auto *customerRow = new QHBoxLayout;
    m_customer = new ActionLineEdit(this);
    m_customer->setObjectName(QStringLiteral("customer"));
    m_customer->setReadOnly(true);
    m_context = Widgets::toolButton(QStringLiteral("context"), QStringLiteral(":/RES/checklist.png"),
                                    QStringLiteral("..."), this, look);
    m_context->setPopupMode(QToolButton::InstantPopup);
    customerRow->addWidget(m_customer);
    customerRow->addWidget(m_context);
    layout->addLayout(customerRow);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The column widths follow the list's first rows, as many as a query model fetches at
    // once: on SQLite that is all it holds at first, and MariaDB hands over every row, each
    // read through the driver (a day of a busy shop: hundreds) for widths the first rows
    // already give.
    m_table->horizontalHeader()->setResizeContentsPrecision(listWidthRows);
    layout->addWidget(m_table);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Widgets::toolButton(QStringLiteral("printReceipt"), QStringLiteral(":/RES/kiosk_printer.png"),
                                          QStringLiteral("[Ctrl+R]\nFiskalizacija"), this, look,
                                          QKeySequence(QStringLiteral("Ctrl+R"))));
    bottom->addWidget(Widgets::toolButton(QStringLiteral("printTicket"), QStringLiteral(":/RES/receipt.png"),
                                          QString::fromUtf8("[Ctrl+T]\nŠtampa"), this, look,
                                          QKeySequence(QStringLiteral("Ctrl+T"))));
    bottom->addWidget(Widgets::toolButton(QStringLiteral("preview"), QStringLiteral(":/RES/Invoice.png"),
                                          QString::fromUtf8("[F11]\nŠtampa (PDF)"), this, look,
                                          QKeySequence(QStringLiteral("F11"))));
    m_print = Widgets::toolButton(QStringLiteral("print"), QStringLiteral(":/RES/checklist.png"), QString(), this, look,
                                  QKeySequence(QStringLiteral("Ctrl+P")));
    m_print->setPopupMode(QToolButton::InstantPopup);
    bottom->addWidget(m_print);
    layout->addLayout(bottom);
}

void DocumentSearchForm::setupDocumentActions()
{
    struct Entry
    {
        const char *text;
        const char *icon;
        void (DocumentSearchForm::*slot)();
    };
    const Entry entries[] = {
        { "Dokument JSON", ":/RES/gear.png", &DocumentSearchForm::documentToJson },
        { "Sumarni račun", ":/RES/Sum.png", &DocumentSearchForm::summary },
        { "Povrat od kupca", ":/RES/revert.png", &DocumentSearchForm::on_reclamation_clicked },
        { "Korektivna fiskalizacija", ":/RES/Edit.png", &DocumentSearchForm::errorCorrective },
        { "Sačuvaj kao Excell (.xlsx)", ":/RES/excel.png", &DocumentSearchForm::exportDocuments },
    };
    for (const Entry &entry : entries) {
        auto *action = new QAction(QIcon(QLatin1String(entry.icon)), QString::fromUtf8(entry.text), this);
        m_table->addAction(action);
        connect(action, &QAction::triggered, this, entry.slot);
    }
    auto *menu = new QMenu(m_context);
    menu->addActions(m_table->actions());
    m_context->setMenu(menu);

    auto *mapper = new QSignalMapper(this);
    auto *reports = new QMenu(m_print);
    for (Record *record : qAsConst(ReportModel::instance()->rows)) {
        auto *action = new QAction(record->name(), this);
        mapper->setMapping(action, record->id());
        connect(action, &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map));
        reports->addAction(action);
    }
    m_print->setMenu(reports);
    // The two menu buttons show their menus as their context menus too.
    for (QToolButton *button : { m_context, m_print }) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, button,
                [button](const QPoint &at) { button->menu()->popup(button->mapToGlobal(at)); });
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &DocumentSearchForm::previewReport);
}

void DocumentSearchForm::runQuery(const QDateTime &start, const QDateTime &end)
{
    const QString statement = browseStatement();
    // Prepared afresh when the connection's driver changes, and after a failure (a table
    // renamed away).
    const bool prepared = (statement == query.lastQuery() && !query.lastError().isValid()) || query.prepare(statement);
    query.bindValue(QStringLiteral(":pType"), m_type->currentText());
    query.bindValue(QStringLiteral(":pCustomer"),
                    selectedCustomer ? QVariant(selectedCustomer->id()) : QVariant(QVariant::Int));
    query.bindValue(QStringLiteral(":pSupplier"), QVariant(QVariant::Int));
    // The period's bounds as the summaries of the same period bind them.
    const QVariantMap period = PeriodSumModel::periodValues(start, end, 0);
    query.bindValue(QStringLiteral(":dtStart"), period.value(QStringLiteral(":minDate")));
    query.bindValue(QStringLiteral(":dtEnd"), period.value(QStringLiteral(":maxDate")));
    if (period.contains(QStringLiteral(":minDay"))) {
        query.bindValue(QStringLiteral(":dayStart"), period.value(QStringLiteral(":minDay")));
        query.bindValue(QStringLiteral(":dayEnd"), period.value(QStringLiteral(":maxDay")));
    }
    query.bindValue(QStringLiteral(":priceMin"), amountBound(m_priceMin->text()));
    query.bindValue(QStringLiteral(":priceMax"), amountBound(m_priceMax->text()));
    query.bindValue(QStringLiteral(":pFiscal"), qMax(0, m_fiscalFilter->checkedId()));
    if (!prepared || !query.exec())
        qCritical() << objectName() << query.lastError().text();
    model->setQuery(query);
    attachColumns();
    ColumnWidths::fitToContents(m_table);
    // A failed run leaves the list without columns: there is no column to stretch then.
    if (column(QStringLiteral("Klijent")) >= 0)
        m_table->horizontalHeader()->setSectionResizeMode(column(QStringLiteral("Klijent")), QHeaderView::Stretch);
}

int DocumentSearchForm::column(const QString &alias) const
{
    return model->record().indexOf(alias);
}

void DocumentSearchForm::attachColumns()
{
    for (int c = 0; c < model->columnCount(); ++c)
        m_table->setItemDelegateForColumn(c, nullptr);
    if (column(QStringLiteral("Ukupno")) >= 0)
        m_table->setItemDelegateForColumn(column(QStringLiteral("Ukupno")), m_amountDelegate);
    if (column(QStringLiteral("FiskalID")) >= 0)
        m_table->setItemDelegateForColumn(column(QStringLiteral("FiskalID")), m_fiscalIdDelegate);
}

void DocumentSearchForm::on_filter_clicked()
{
    runQuery(m_dtStart->dateTime(), m_dtEnd->dateTime());
}

void DocumentSearchForm::filterDate(QDateTime dtStart, QDateTime dtEnd)
{
    {
        // The edits' own reactions (a day after a new start, a list per new end date) would
        // list an interim period and the period itself again: one list, of this period.
        const QSignalBlocker startQuiet(m_dtStart);
        const QSignalBlocker endQuiet(m_dtEnd);
        m_dtStart->setDateTime(dtStart);
        m_dtEnd->setDateTime(dtEnd);
    }
    runQuery(dtStart, dtEnd);
}

void DocumentSearchForm::filterReload()
{
    filterDate(m_dtStart->dateTime(), m_dtEnd->dateTime());
}

void DocumentSearchForm::clearCustomer()
{
    selectedCustomer = nullptr;
    m_customer->clear();
    filterReload();
}

void DocumentSearchForm::on_cancel_clicked()
{
    close();
}

void DocumentSearchForm::on_dtStart_dateTimeChanged(const QDateTime &dateTime)
{
    m_dtEnd->setDateTime(dateTime.addDays(1));
}

void DocumentSearchForm::on_dtEnd_dateChanged(const QDate &)
{
    on_filter_clicked();
}

void DocumentSearchForm::on_tableView_activated(const QModelIndex &index)
{
    if (index.isValid())
        qDebug() << objectName() << "DSF Activated " << index.row();
    else
        qDebug() << objectName() << "DSF DeActivated ";
}

void DocumentSearchForm::hideFilter()
{
    for (int i = 0; i < m_filterGrid->count(); ++i) {
        if (QWidget *widget = m_filterGrid->itemAt(i)->widget())
            widget->hide();
    }
}

void DocumentSearchForm::on_print_clicked() { }

void DocumentSearchForm::on_confirm_clicked()
{
    close();
}

QList<int> DocumentSearchForm::selected() const
{
    QList<int> ids;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows(qMax(0, column(QStringLiteral("ID"))));
    for (const QModelIndex &index : rows)
        ids << proxy->data(index).toInt();
    return ids;
}

PosCore *DocumentSearchForm::pos() const
{
    return PosCore::instance();
}

Document *DocumentSearchForm::load(int id)
{
    auto *document = new Document;
    document->dbSelect(id);
    if (document->saveState() != Record::Saved) {
        // A row deleted since it was listed must not become a new document or be sent on.
        qCritical() << objectName() << "Dokument nije pronađen" << id;
        delete document;
        return nullptr;
    }
    return document;
}

Document *DocumentSearchForm::currentDocument()
{
    const QList<int> ids = selected();
    if (ids.size() != 1) {
        qWarning() << "Potrebno je prvo odabrati 1 dokument, odabrano " << ids.size();
        return nullptr;
    }
    return load(ids.first());
}

void DocumentSearchForm::documentToJson()
{
    Document *document = currentDocument();
    if (!document)
        return;
    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("documentJson"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setPlainText(QString::fromUtf8(document->toJson(QJsonDocument::Indented)));
    view->resize(800, 800);
    view->show();
    delete document;
}
