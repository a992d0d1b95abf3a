#include "storestockform.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "pos/backoffice/stockrows.h"
#include "pos/backoffice/storestocktotals.h"
#include "gui/decimalnumberdelegate.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace {
// The store's running totals (StoreStockTotals), one row per item with a line of a closed
// document of the store, valued at the catalogue price.
const char *const totalsSources = " FROM store_stock_total s INNER JOIN item i ON i.id = s.item_id LEFT JOIN item ig "
                                  "ON ig.id = i.collection_id WHERE s.subject_id = :pHome AND s.line_count > 0";

// Without the totals (a server that refused the triggers) every line of the closed
// documents is summed: slow on a large database, but the same numbers.
const char *const signedQuantity = "(CASE WHEN d.customer_id = :pHome THEN di.quantity ELSE 0 END - CASE WHEN "
                                   "d.supplier_id = :pHome THEN di.quantity ELSE 0 END)";
const char *const summedSources
    = " FROM document d INNER JOIN document_item di ON d.id = di.document_id INNER JOIN item i ON i.id = di.item_id "
      "LEFT JOIN item ig ON ig.id = i.collection_id WHERE d.status = 'ok' GROUP BY ig.name, i.id, i.name, i.price "
      "HAVING SUM(CASE WHEN d.customer_id = :pHome OR d.supplier_id = :pHome THEN 1 ELSE 0 END) > 0";

QString statement(bool fromTotals)
{
    if (fromTotals)
        return QStringLiteral("SELECT ig.name vrsta, i.name naziv, i.price cijena, s.quantity kolicina, i.price * "
                              "s.quantity ukupno")
            + QLatin1String(totalsSources);
    return QStringLiteral("SELECT ig.name vrsta, i.name naziv, i.price cijena, SUM(%1) kolicina, SUM(i.price * %1) "
                          "ukupno")
               .arg(QLatin1String(signedQuantity))
        + QLatin1String(summedSources);
}
/// What the window shows, read on the thread of `db`.
struct StockRead
{
    QStringList headers;
    StockRows::Rows rows;
    double total = 0;
};

/// The rows in the order the view shows (by `column`, `order`), so that the GUI thread only
/// puts them in place.
StockRead readStock(const QSqlDatabase &db, int storeId, int column, Qt::SortOrder order, const QString &name)
{
    StockRead read;
    bool known = false;
    QString error;
    const bool fromTotals = StoreStockTotals::present(db, &known, &error);
    if (!fromTotals)
        qWarning() << name << "Zalihe se sabiraju iz svih dokumenata, tabela store_stock_total nije spremna" << error;
    SqlQuery stock { db };
    stock.prepare(statement(fromTotals));
    stock.bindValue(QStringLiteral(":pHome"), storeId);
    if (stock.exec()) {
        const QSqlRecord columns = stock.record();
        for (int c = 0; c < columns.count(); ++c)
            read.headers << columns.fieldName(c);
        // The total value below the list is the sum of the rows' values, added as they come:
        // a statement of its own read every total and its item a second time, on a server
        // with 100,000 items the larger part of the window's wait after the list itself.
        const int value = read.headers.indexOf(QStringLiteral("ukupno"));
        while (stock.next()) {
            QVector<QVariant> row(read.headers.size());
            for (int c = 0; c < read.headers.size(); ++c)
                row[c] = stock.value(c);
            read.total += row.value(value).toDouble();
            read.rows << row;
        }
        read.rows = StockRows::sorted(read.rows, column, order);
    } else {
        qCritical() << name << stock.lastError().text();
    }
    return read;
}
} // namespace

StoreStockForm::StoreStockForm(int storeId, QWidget *parent)
    : QWidget(parent)
    , m_storeId(storeId)
{
    setObjectName(QStringLiteral("StoreStockForm"));
    setWindowTitle(QString::fromUtf8("Stanje artikala"));
    resize(929, 612);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *layout = new QVBoxLayout(group);
    m_table = new QTableView(group);
    m_table->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(m_table);
    auto *row = new QHBoxLayout;
    auto *reloadButton = new QPushButton(QIcon(QStringLiteral(":/RES/revert.png")), QString::fromUtf8("osvježi"), group);
    reloadButton->setObjectName(QStringLiteral("reload"));
    auto *print = new QPushButton(QIcon(QStringLiteral(":/RES/printer.png")), QString::fromUtf8("Odštampaj"), group);
    print->setObjectName(QStringLiteral("pushButton"));
    for (QPushButton *button : { reloadButton, print })
        button->setIconSize(QSize(48, 48));
    auto *caption = new QLabel(QStringLiteral("ukupno vrijednost robe:"), group);
    caption->setObjectName(QStringLiteral("label_2"));
    m_total = new QLabel(QStringLiteral("?????"), group);
    m_total->setObjectName(QStringLiteral("ukupno"));
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    row->addWidget(reloadButton);
    row->addStretch();
    row->addWidget(print);
    row->addWidget(caption);
    row->addWidget(m_total);
    layout->addLayout(row);
    connect(reloadButton, &QPushButton::clicked, this, &StoreStockForm::reload);
    QMetaObject::connectSlotsByName(this);

    m_rows = new StockRows(this);
    m_table->setModel(m_rows);
    // Collection descending at first.
    m_table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    auto *delegate = new DecimalNumberDelegate(this);
    delegate->setDecimalPlaces(2);
    delegate->setBold(false);
    for (int column : { 2, 3, 4 })
        m_table->setItemDelegateForColumn(column, delegate);
    reload();
}

void StoreStockForm::reload()
{
    if (m_loading) {
        m_reloadAgain = true;
        return;
    }
    m_loading = true;
    QPointer<StoreStockForm> form(this);
    const int store = m_storeId;
    const QString name = objectName();
    const int column = m_rows->sortColumn();
    const Qt::SortOrder order = m_rows->sortOrder();
    // Put in place with a queued call on either path, so that `loaded` always follows.
    const auto show = [form, column, order](const StockRead &read) {
        QObject *context = form.data();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [form, read, column, order] {
                if (!form)
                    return;
                form->m_rows->setRows(read.headers, read.rows, column, order);
                form->showRead(read.total);
                form->m_loading = false;
                emit form->loaded();
                if (form->m_reloadAgain) {
                    form->m_reloadAgain = false;
                    form->reload();
                }
            },
            Qt::QueuedConnection);
    };
    const QSqlDatabase db = Baza::instance()->threadConnection();
    if (db.driverName() == QLatin1String("QSQLITE") && db.databaseName() == QLatin1String(":memory:")) {
        // A database in memory is seen by its own connection only: another thread's would
        // be a new, empty one.
        show(readStock(db, store, column, order, name));
        return;
    }
    // The whole list is read and sorted on a thread of its own, with its own connection, and
    // shown when it is there, so the sales screen never waits for it: MariaDB hands its whole
    // result to the client, and a list that SQLite read as the view scrolls would be sorted
    // only as far as it was read.
    QThread *reader = QThread::create([show, store, column, order, name] {
        show(readStock(Baza::instance()->threadConnection(), store, column, order, name));
        Baza::instance()->closeThreadConnection();
    });
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    m_reader = reader;
    reader->start();
}

StoreStockForm::~StoreStockForm()
{
    // A read in progress ends before the window goes: it uses the database manager, which
    // may go with the program right after.
    if (m_reader)
        m_reader->wait();
    if (m_printer)
        m_printer->wait();
}

void StoreStockForm::showRead(double total)
{
    m_table->resizeColumnsToContents();
    if (m_rows->columnCount() > 1)
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_total->setText(QString::number(total, 'f', 2) + QStringLiteral("  "));
}

void StoreStockForm::on_pushButton_clicked()
{
    if (m_printing)
        return;
    auto printer = std::make_shared<QPrinter>();
    QPrintDialog ask(printer.get(), this);
    ask.setObjectName(QStringLiteral("stockPrint"));
    if (Baza::runDialog(&ask) != QDialog::Accepted)
        return;
    // The list as one table, laid out in pages and painted: 6 to 9 s at 100,000 items, all
    // of it held the sales screen when done here. It is done on a thread of its own, from a
    // shared copy of the rows; a printer may be painted on from any thread. The text
    // document and its fonts stay on that thread from first to last: laid-out text holds
    // the font engines of the thread that laid it out.
    m_printing = true;
    const StockRows::Rows rows = m_rows->rows();
    const QStringList headers = m_rows->headers();
    const QString title = windowTitle();
    const QString total = m_total->text().trimmed();
    const QString name = objectName();
    QPointer<StoreStockForm> form(this);
    QThread *worker = QThread::create([form, printer, rows, headers, title, total, name] {
        QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
                           .arg(title.toHtmlEscaped());
        for (const QString &header : headers)
            html += QStringLiteral("<th>%1</th>").arg(header.toHtmlEscaped());
        html += QStringLiteral("</tr>");
        for (const QVector<QVariant> &row : rows) {
            html += QStringLiteral("<tr>");
            for (int c = 0; c < row.size(); ++c) {
                const QString text = c >= 2 ? QString::number(row.at(c).toDouble(), 'f', 2) : row.at(c).toString();
                html += QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped());
            }
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table><p><b>ukupno vrijednost robe: %1</b></p>").arg(total);
        bool ok = false;
        {
            QTextDocument document;
            document.setHtml(html);
            document.print(printer.get());
            ok = printer->printerState() != QPrinter::Error && printer->printerState() != QPrinter::Aborted;
        }
        if (!ok)
            qCritical() << name << "Stanje artikala nije odstampano, stampac" << printer->printerName();
        QMetaObject::invokeMethod(
            qApp,
            [form, ok] {
                if (!form)
                    return;
                form->m_printing = false;
                emit form->printed(ok);
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_printer = worker;
    worker->start();
}
