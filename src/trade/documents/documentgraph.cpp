#include "trade/documents/documentgraph.h"

DocumentGraph::DocumentGraph()
{
    table = QStringLiteral("document_graph");
}

DocumentGraph::~DocumentGraph() = default;

int DocumentGraph::parentId() const
{
    return value(QStringLiteral("parent_id")).toInt();
}

void DocumentGraph::setParentId(int parentId)
{
    insert(QStringLiteral("parent_id"), parentId ? QVariant(parentId) : QVariant());
}

int DocumentGraph::childId() const
{
    return value(QStringLiteral("child_id")).toInt();
}

void DocumentGraph::setChildId(int childId)
{
    insert(QStringLiteral("child_id"), childId ? QVariant(childId) : QVariant());
}

QString DocumentGraph::layer() const
{
    return value(QStringLiteral("layer")).toString();
}

void DocumentGraph::setLayer(const QString &layer)
{
    insert(QStringLiteral("layer"), layer);
}

double DocumentGraph::weight() const
{
    return value(QStringLiteral("weight")).toDouble();
}

void DocumentGraph::setWeight(double weight)
{
    insert(QStringLiteral("weight"), weight);
}
