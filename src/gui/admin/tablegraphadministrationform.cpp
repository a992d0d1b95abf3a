#include "gui/admin/tablegraphadministrationform.h"
#include "ui_tablegraphadministrationform.h"

#include "db/sqlquery.h"
#include "gui/admin/adminsql.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QStandardItemModel>

namespace {
const QString kGraphSuffix = QStringLiteral("_graph");

struct Edge
{
    QString parent;
    QString child;
    QString name;
};

bool isWithin(const QStandardItem *item, const QStandardItem *ancestor)
{
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}
} // namespace

TableGraphAdministrationForm::TableGraphAdministrationForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TableGraphAdministrationForm)
{
    ui->setupUi(this);
    connect(ui->layer, &QComboBox::editTextChanged, this, [this] { loadRelationLayer(ui->layer->currentText()); });
}

TableGraphAdministrationForm::~TableGraphAdministrationForm()
{
    delete ui;
}

void TableGraphAdministrationForm::setTableName(QString tableName)
{
    if (tableName == m_tableName)
        return;
    if (!AdminSql::hasCompanion(tableName, kGraphSuffix)) {
        setEnabled(false);
        return;
    }
    m_tableName = tableName;
    qWarning() << objectName() << " Podesavam gui za " << tableName + kGraphSuffix;
    SqlQuery query(QStringLiteral("SELECT DISTINCT %1 FROM %2")
                       .arg(AdminSql::quoted(QStringLiteral("layer")), AdminSql::quoted(tableName + kGraphSuffix)));
    if (!query.isActive()) {
        qCritical() << query.lastError().text();
        return;
    }
    // The first layer added to the empty box becomes its text, which loads that layer.
    while (query.next())
        ui->layer->addItem(query.value(0).toString());
    setEnabled(true);
    emit tableNameChanged(tableName);
}

void TableGraphAdministrationForm::setLayer(QString layer)
{
    if (layer == m_layer)
        return;
    m_layer = layer;
    emit layerChanged(layer);
}

void TableGraphAdministrationForm::loadRelationLayer(QString layer)
{
    const QString graph = AdminSql::quoted(m_tableName + kGraphSuffix);
    const QString table = AdminSql::quoted(m_tableName);
    SqlQuery query{ QSqlDatabase() };
    query.prepare(QStringLiteral("SELECT g.`parent_id`, g.`child_id`, t.`name` FROM %1 g JOIN %2 t ON t.`id` = g.`child_id` "
                                 "WHERE g.`layer` = ?")
                      .arg(graph, table));
    query.addBindValue(layer);
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return;
    }
    QList<Edge> edges;
    while (query.next())
        edges << Edge{ query.value(0).toString(), query.value(1).toString(), query.value(2).toString() };

    auto *model = new QStandardItemModel(this);
    ui->treeView->setModel(model);
    delete m_treeModel;
    m_treeModel = model;

    auto *root = new QStandardItem(QStringLiteral("/"));
    QHash<QString, QStandardItem *> nodes{ { QString(), root } };
    QList<QStandardItem *> made;
    for (const Edge &edge : qAsConst(edges)) {
        auto *node = new QStandardItem(edge.name);
        made << node;
        nodes.insert(edge.child, node);
    }
    for (int i = edges.size() - 1; i >= 0; --i) {
        QStandardItem *child = nodes.value(edges.at(i).child);
        QStandardItem *parent = nodes.value(edges.at(i).parent, root);
        // A node is placed once, and never under itself or its own descendants: nodes of a
        // cycle stay out of the tree.
        if (child->parent() || isWithin(parent, child))
            continue;
        parent->appendRow(child);
    }
    // What is not hanging from a placed node (an earlier row's node replaced by a later one
    // of the same child id, or the top of a cycle) is the form's to free.
    QList<QStandardItem *> loose;
    for (QStandardItem *node : qAsConst(made)) {
        if (!node->parent())
            loose << node;
    }
    qDeleteAll(loose);
    model->appendRow(root);
    ui->treeView->expandAll();
}
