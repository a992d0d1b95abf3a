/*
 * Shows the rows of the document table one at a time, with the whole table model held in memory
 * behind the fields. A relational model joins the partner names, and a QDataWidgetMapper moves the
 * current row between the model and the widgets, steered by the previous and next buttons. The
 * default database connection has to be open before the form is constructed, because the
 * constructor selects the rows at once.
 */
#include "documentform.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRelationalDelegate>
#include <QSqlRelationalTableModel>
#include <QTableView>
#include <QVBoxLayout>

DocumentForm::DocumentForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DocumentForm"));
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *id = new QLineEdit(this);
    id->setObjectName(QStringLiteral("id"));
    id->setReadOnly(true);
    auto *type = new QLineEdit(this);
    type->setObjectName(QStringLiteral("type"));
    auto *supplier = new QComboBox(this);
    supplier->setObjectName(QStringLiteral("supplier_id"));
    auto *customer = new QComboBox(this);
    customer->setObjectName(QStringLiteral("customer_id"));
    customer->setEditable(true);
    auto *issued = new QDateTimeEdit(this);
    issued->setObjectName(QStringLiteral("issue_date"));
    form->addRow(QStringLiteral("id"), id);
    form->addRow(QStringLiteral("vrsta"), type);
    form->addRow(QString::fromUtf8("dobavljač"), supplier);
    form->addRow(QStringLiteral("kupac"), customer);
    form->addRow(QStringLiteral("datum izdavanja"), issued);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    // These names serve as captions and as object names, by which the buttons are looked up
    // further down.
    for (const char *name : { "previous", "next", "print" }) {
        auto *button = new QPushButton(QLatin1String(name), this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    auto *table = new QTableView(this);
    table->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(table);
    // Must come after the children are created and named: it matches a slot such as
    // on_print_clicked with the child called print.
    QMetaObject::connectSlotsByName(this);

    model = new QSqlRelationalTableModel(this, QSqlDatabase::database());
    model->setTable(QStringLiteral("document"));
    // Both indexes are taken before select, after which the joined columns carry the name of the
    // related field instead of customer_id and supplier_id.
    const int customerColumn = model->fieldIndex(QStringLiteral("customer_id"));
    const int supplierColumn = model->fieldIndex(QStringLiteral("supplier_id"));
    const QSqlRelation subject(QStringLiteral("subject"), QStringLiteral("id"), QStringLiteral("name"));
    model->setRelation(customerColumn, subject);
    model->setRelation(supplierColumn, subject);
    // Edits stay in the model until submitAll is called; moving to another row does not write them
    // to the database.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    // Each relation has its own model even though both read the subject table, so each has to be
    // sorted.
    for (int column : { customerColumn, supplierColumn }) {
        QSqlTableModel *names = model->relationModel(column);
        names->sort(names->fieldIndex(QStringLiteral("name")), Qt::AscendingOrder);
    }
    customer->setModel(model->relationModel(customerColumn));
    customer->setModelColumn(model->relationModel(customerColumn)->fieldIndex(QStringLiteral("name")));
    supplier->setModel(model->relationModel(supplierColumn));
    supplier->setModelColumn(model->relationModel(supplierColumn)->fieldIndex(QStringLiteral("name")));

    mapper = new QDataWidgetMapper(this);
    mapper->setModel(model);
    // The relational delegate stores the id of the chosen partner in the document, not the name
    // shown in the box.
    mapper->setItemDelegate(new QSqlRelationalDelegate(mapper));
    mapper->addMapping(id, model->fieldIndex(QStringLiteral("id")));
    mapper->addMapping(type, model->fieldIndex(QStringLiteral("type")));
    mapper->addMapping(customer, customerColumn);
    mapper->addMapping(supplier, supplierColumn);
    mapper->addMapping(issued, model->fieldIndex(QStringLiteral("issue_date")));
    // Fills the widgets for the first time, so it has to follow the mappings; on an empty table
    // they stay blank.
    mapper->toFirst();
    // At the first row toPrevious does nothing, and neither does toNext at the last, so the
    // buttons need no range check.
    connect(findChild<QPushButton *>(QStringLiteral("previous")), &QPushButton::clicked, mapper,
            &QDataWidgetMapper::toPrevious);
    connect(findChild<QPushButton *>(QStringLiteral("next")), &QPushButton::clicked, mapper,
            &QDataWidgetMapper::toNext);
}

void DocumentForm::on_print_clicked() { }
