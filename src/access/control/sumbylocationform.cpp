#include "access/control/sumbylocationform.h"

#include "access/control/sqlitesqrt.h"

#include "core/systemclock.h"
#include "db/sqlperiod.h"
#include "gui/datetimeproxymodel.h"
#include "gui/tableview.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool isSqlite(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QSQLITE"); }

QDateTimeEdit *periodEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    return edit;
}

// The joins and filters every report shares: the passages of "ok" documents with the
// document's company, driver, vehicle and trailer and the area entered.
const char *const kJoins =
    " FROM access a INNER JOIN document d ON d.id = a.document_id"
    " LEFT JOIN subject c ON c.id = d.customer_id"
    " LEFT JOIN subject p ON p.id = d.driver_id"
    " LEFT JOIN subject v ON v.id = d.vehicle_id"
    " LEFT JOIN subject t ON t.id = d.trailer_id"
    " LEFT JOIN subject l ON l.id = a.enter_area_id"
    " WHERE d.status = 'ok'";

} // namespace

SumByLocationForm::SumByLocationForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SumByLocationForm"));
    resize(906, 491);
    setWindowTitle(QStringLiteral("Kontrola pristupa: Izvještaji"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto labelled = [this, top](const QString &label, QWidget *widget) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(label, this));
        column->addWidget(widget);
        top->addLayout(column);
    };
    m_from = periodEdit(QStringLiteral("dtFrom"), this);
    m_until = periodEdit(QStringLiteral("dtUntil"), this);
    m_report = new QComboBox(this);
    m_report->setObjectName(QStringLiteral("comboBox"));
    m_report->addItems({QStringLiteral("Detaljno po događaju"), QStringLiteral("Sumarno po prisustvu"),
                        QStringLiteral("Statistika po lokaciji")});
    labelled(QStringLiteral("[Datum od"), m_from);
    labelled(QStringLiteral("Datum do)"), m_until);
    labelled(QStringLiteral("Vrsta izvještaja"), m_report);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    constexpr Widgets::ButtonLook look(Qt::ToolButtonTextUnderIcon, QSize(48, 48));
    m_apply = Widgets::toolButton(QStringLiteral("applyFilter"), QStringLiteral(":/RES/Funnel.png"),
                                  QStringLiteral("Prikaži\npodatke"), this, look);
    m_export = Widgets::toolButton(QStringLiteral("exportExcel"), QStringLiteral(":/RES/excel.png"),
                                   QStringLiteral("Sačuvaj\nkao excel"), this, look);
    top->addWidget(m_apply);
    top->addWidget(m_export);
    layout->addLayout(top);
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_table);

    m_model = new QSqlQueryModel(this);
    // Passage and entry times are UTC or offset text on SQLite: shown as local time, sorted
    // as moments, exported as dates.
    m_proxy = new DateTimeProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_table->setModel(m_proxy);
    // Rows keep the report's order until a header is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);

    const QDate today = SystemClock::now().date();
    m_from->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    m_until->setDateTime(QDateTime(today.addDays(1), QTime(0, 0)));
    QMetaObject::connectSlotsByName(this);
}

SumByLocationForm::~SumByLocationForm()
{
    m_model->clear();
    delete m_query;
}

QString SumByLocationForm::reportSql(int index)
{
    const QSqlDatabase db = QSqlDatabase::database();
    const bool sqlite = isSqlite(db);
    auto period = [&db](const QString &column) {
        return QStringLiteral(" AND %1 >= %2 AND %1 < %3")
            .arg(SqlPeriod::comparable(db, column), SqlPeriod::comparable(db, QStringLiteral(":pFrom")),
                 SqlPeriod::comparable(db, QStringLiteral(":pUntil")));
    };
    const QString joins = QLatin1String(kJoins);
    switch (index) {
    case 0:
        return QStringLiteral("SELECT a.id AS id, d.id AS broj, a.access_time AS vrijeme, c.name AS preduzece, "
                              "p.name AS vozac, v.code AS vozilo, t.code AS prikolica, l.name AS lokacija, "
                              "round(a.duration / 60.0, 2) AS minuta")
               + joins + period(QStringLiteral("a.access_time")) + QStringLiteral(" ORDER BY a.id");
    case 1:
        return QStringLiteral("SELECT d.id AS broj, d.issue_date AS ulaz, c.name AS preduzece, p.name AS vozac, "
                              "v.code AS vozilo, t.code AS prikolica, round(sum(a.duration) / 60.0, 2) AS minuta")
               + joins + period(QStringLiteral("d.issue_date"))
               + QStringLiteral(" GROUP BY d.id, d.issue_date, c.name, p.name, v.code, t.code ORDER BY d.id");
    case 2: {
        // SQLite has no STDDEV: the population deviation from the mean of the squares.
        const QString deviation = sqlite
            ? QStringLiteral("sqrt(max(avg(a.duration * a.duration) - avg(a.duration) * avg(a.duration), 0))")
            : QStringLiteral("STDDEV(a.duration)");
        return QStringLiteral("SELECT l.code AS code, l.name AS name, count(d.id) AS broj, "
                              "round(sum(a.duration) / 60.0, 2) AS trajanje, "
                              "round(min(a.duration) / 60.0, 2) AS najkrace, "
                              "round(max(a.duration) / 60.0, 2) AS najduze, "
                              "round(%1 / 60.0, 2) AS devijacija, "
                              "round(avg(a.duration) / 60.0, 2) AS prosjecno")
                   .arg(deviation)
               + joins + period(QStringLiteral("d.issue_date"))
               + QStringLiteral(" GROUP BY l.id, l.code, l.name ORDER BY l.id");
    }
    default:
        return QString();
    }
}

void SumByLocationForm::on_applyFilter_clicked()
{
    m_apply->setEnabled(false);
    QCoreApplication::processEvents();
    const QString sql = reportSql(m_report->currentIndex());
    const QSqlDatabase db = QSqlDatabase::database();
    if (m_report->currentIndex() == 2)
        SqliteSqrt::ensure(db);
    if (!m_query)
        m_query = new QSqlQuery(db);
    // The model shares the query's result: let go of the last one before preparing anew.
    m_model->clear();
    const bool ran = m_query->prepare(sql) && [this]() {
        m_query->bindValue(QStringLiteral(":pFrom"), SqlPeriod::boundValue(m_query->driver(), m_from->dateTime()));
        m_query->bindValue(QStringLiteral(":pUntil"), SqlPeriod::boundValue(m_query->driver(), m_until->dateTime()));
        return m_query->exec();
    }();
    if (!ran) {
        qCritical() << objectName() << "Izvještaj nije izvršen:" << m_query->lastError().text();
    } else {
        m_model->setQuery(*m_query);
        while (m_model->canFetchMore())
            m_model->fetchMore();
    }
    m_table->resizeColumnsToContents();
    // An empty result has no column to stretch, and the header fails on one it lacks.
    if (m_proxy->columnCount() > 1)
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_apply->setEnabled(true);
}

void SumByLocationForm::on_exportExcel_clicked()
{
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm");
    m_table->setSaveName(m_report->currentText() + QLatin1Char(' ') + m_from->dateTime().toString(format)
                         + QStringLiteral(" - ") + m_until->dateTime().toString(format));
    m_export->setEnabled(false);
    on_applyFilter_clicked();
    m_table->exportData();
    m_export->setEnabled(true);
}
