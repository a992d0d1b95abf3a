#include "trade/partners/subjectform.h"

#include "db/baza.h"
#include "ui_subjectform.h"

#include <QSqlDriver>
#include <QSqlTableModel>

SubjectForm::SubjectForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SubjectForm)
{
    ui->setupUi(this);
    connect(ui->subjects, &QListView::clicked, this, &SubjectForm::subjectSelected);

    const QSqlDatabase db = Baza::instance()->threadConnection();
    m_properties = new QSqlTableModel(this, db);
    m_properties->setTable(QStringLiteral("property"));
    m_properties->setFilter(propertyFilter(0));
    ui->properties->setModel(m_properties);
    for (const char *column : { "id", "table", "key" })
        ui->properties->hideColumn(m_properties->fieldIndex(QLatin1String(column)));
    m_properties->select();

    m_subjects = new QSqlTableModel(this, db);
    m_subjects->setTable(QStringLiteral("subject"));
    ui->subjects->setModel(m_subjects);
    ui->subjects->setModelColumn(m_subjects->fieldIndex(QStringLiteral("name")));
    m_subjects->select();
}

SubjectForm::~SubjectForm()
{
    delete ui;
}

QString SubjectForm::propertyFilter(int id) const
{
    const QSqlDriver *driver = m_properties->database().driver();
    auto quoted = [driver](const char *name) {
        const QString text = QLatin1String(name);
        return driver ? driver->escapeIdentifier(text, QSqlDriver::FieldName) : text;
    };
    return QStringLiteral("%1 = 'subject' AND %2 = %3").arg(quoted("table"), quoted("key")).arg(id);
}

void SubjectForm::subjectSelected(const QModelIndex &index)
{
    const QModelIndex id = index.sibling(index.row(), m_subjects->fieldIndex(QStringLiteral("id")));
    // Written into the filter as a number, whatever the cell holds.
    m_properties->setFilter(propertyFilter(id.data().toString().toInt()));
}
