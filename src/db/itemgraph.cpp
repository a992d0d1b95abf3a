/*
 * Reads the columns of one parent-to-child relation, picks settings out of its name, and tells
 * whether two copies of a row differ. The comparison and the debug output are free functions built
 * on the same getters.
 */
#include "db/itemgraph.h"

#include <QDebug>

ItemGraph::ItemGraph()
{
    table = QStringLiteral("item_graph");
}

ItemGraph::~ItemGraph() = default;

QString ItemGraph::layer() const
{
    return value(QStringLiteral("layer")).toString();
}

int ItemGraph::parentId() const
{
    return value(QStringLiteral("parent_id")).toInt();
}

int ItemGraph::childId() const
{
    return value(QStringLiteral("child_id")).toInt();
}

double ItemGraph::weight() const
{
    return value(QStringLiteral("weight")).toDouble();
}

QString ItemGraph::parentName() const
{
    return QString();
}

QString ItemGraph::childName() const
{
    return QString();
}

QString ItemGraph::nameProperty(const QString &key) const
{
    const QStringList settings = name().split(QLatin1Char(';'));
    for (const QString &setting : settings) {
        const QStringList pieces = setting.split(QLatin1Char('='));
        // For "a=1;b=2", key "b" gives "2". A part without "=" is both first and last piece, so a
        // bare "b" gives "b". Spaces are not trimmed, and the first match wins.
        if (pieces.first() == key)
            return pieces.last();
    }
    return QString();
}

QDebug operator<<(QDebug debug, const ItemGraph &relation)
{
    debug.nospace() << "Artikal  " << relation.layer() << ": " << relation.id() << " - " << relation.name();
    return debug;
}

// This is no ordering: for two differing copies both a > b and b > a hold, so it cannot serve for
// sorting.
bool operator>(ItemGraph a, ItemGraph b)
{
    if (a.id() != b.id())
        return false;
    if (a.version() != b.version())
        return true;
    const QString name = QStringLiteral("name");
    if (a.value(name).toString() != b.value(name).toString() || a.layer() != b.layer())
        return true;
    if (a.parentId() != b.parentId() || a.childId() != b.childId())
        return true;
    // Weights count in whole numbers (toInt rounds): 1.2 and 0.9 are the same weight.
    return a.value(QStringLiteral("weight")).toInt() != b.value(QStringLiteral("weight")).toInt();
}
