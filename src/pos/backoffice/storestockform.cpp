#include "storestockform.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "pos/backoffice/storestocktotals.h"
#include "gui/decimalnumberdelegate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QAbstractTableModel>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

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

/// The listed rows on MariaDB, copied out of the statement in one pass: a query model reads
/// each cell through a seek, which MariaDB's client walks from the first row, so sorting a
/// long list took minutes. SQLite's query model reads its rows as the view needs them.
class StockRows : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void load(QSqlQuery &query)
    {
        beginResetModel();
        m_rows.clear();
        m_headers.clear();
        const QSqlRecord columns = query.record();
        for (int c = 0; c < columns.count(); ++c)
            m_headers << columns.fieldName(c);
        while (query.next()) {
            QVector<QVariant> row(m_headers.size());
            for (int c = 0; c < m_headers.size(); ++c)
                row[c] = query.value(c);
            m_rows << row;
        }
        endResetModel();
    }
    void clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_headers.size();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return m_rows.at(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
            return m_headers.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList m_headers;
    QVector<QVector<QVariant>> m_rows;
};

QString statement(bool total, bool fromTotals)
{
    if (fromTotals) {
        if (total)
            return QStringLiteral("SELECT SUM(i.price * s.quantity) as ukupno") + QLatin1String(totalsSources);
        return QStringLiteral("SELECT ig.name vrsta, i.name naziv, i.price cijena, s.quantity kolicina, i.price * "
                              "s.quantity ukupno")
            + QLatin1String(totalsSources);
    }
    const QString value = QStringLiteral("SUM(i.price * %1) ukupno").arg(QLatin1String(signedQuantity));
    if (total)
        return QStringLiteral(" SELECT SUM(ukupno) as ukupno from (SELECT ") + value + QLatin1String(summedSources)
            + QStringLiteral(") t");
    return QStringLiteral("SELECT ig.name vrsta, i.name naziv, i.price cijena, SUM(%1) kolicina, ")
               .arg(QLatin1String(signedQuantity))
        + value + QLatin1String(summedSources);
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

    if (Baza::instance()->threadConnection().driverName() == QLatin1String("QSQLITE"))
        m_model = new QSqlQueryModel(this);
    else
        m_model = new StockRows(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_table->setSortingEnabled(true);
    m_table->setModel(m_proxy);
    auto *delegate = new DecimalNumberDelegate(this);
    delegate->setDecimalPlaces(2);
    delegate->setBold(false);
    for (int column : { 2, 3, 4 })
        m_table->setItemDelegateForColumn(column, delegate);
    reload();
    m_proxy->sort(0, Qt::DescendingOrder);
    m_table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
}

void StoreStockForm::reload()
{
    const QSqlDatabase db = Baza::instance()->threadConnection();
    bool known = false;
    QString error;
    const bool fromTotals = StoreStockTotals::present(db, &known, &error);
    if (!fromTotals)
        qWarning() << objectName() << "Zalihe se sabiraju iz svih dokumenata, tabela store_stock_total nije spremna"
                   << error;
    SqlQuery stock { db };
    stock.prepare(statement(false, fromTotals));
    stock.bindValue(QStringLiteral(":pHome"), m_storeId);
    const bool executed = stock.exec();
    if (!executed)
        qCritical() << objectName() << stock.lastError().text();
    if (auto *rows = dynamic_cast<StockRows *>(m_model)) {
        if (executed)
            rows->load(stock);
        else
            rows->clear();
    } else {
        static_cast<QSqlQueryModel *>(m_model)->setQuery(stock);
    }
    m_table->resizeColumnsToContents();
    if (m_model->columnCount() > 1)
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    SqlQuery total { db };
    total.prepare(statement(true, fromTotals));
    total.bindValue(QStringLiteral(":pHome"), m_storeId);
    double value = 0;
    if (total.exec() && total.next())
        value = total.value(QStringLiteral("ukupno")).toDouble();
    else
        qCritical() << objectName() << total.lastError().text();
    m_total->setText(QString::number(value, 'f', 2) + QStringLiteral("  "));
}

void StoreStockForm::on_pushButton_clicked()
{
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
                       .arg(windowTitle().toHtmlEscaped());
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        html += QStringLiteral("<th>%1</th>").arg(m_proxy->headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < m_proxy->columnCount(); ++c) {
            const QVariant value = m_proxy->index(r, c).data();
            const QString text = c >= 2 ? QString::number(value.toDouble(), 'f', 2) : value.toString();
            html += QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p><b>ukupno vrijednost robe: %1</b></p>").arg(m_total->text().trimmed());
    QTextDocument document;
    document.setHtml(html);
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("stockPreview"));
    preview.setProperty("text", document.toPlainText());
    connect(&preview, &QPrintPreviewDialog::paintRequested, &document, &QTextDocument::print);
    Baza::runDialog(&preview);
}
