#include "db/subjectgraph.h"

#include <QDebug>

namespace {
// A plain pointer is set before any code runs, so the partners module may install its
// lookup from a static initialiser of its own.
SubjectGraph::SubjectLookup s_subjectLookup = nullptr;
} // namespace

void SubjectGraph::setSubjectLookup(SubjectLookup lookup)
{
    s_subjectLookup = lookup;
}

SubjectGraph::SubjectGraph()
{
    table = QStringLiteral("subject_graph");
}

SubjectGraph::~SubjectGraph() = default;

QString SubjectGraph::layer() const
{
    return value(QStringLiteral("layer")).toString();
}

int SubjectGraph::parentId() const
{
    return value(QStringLiteral("parent_id")).toInt();
}

int SubjectGraph::childId() const
{
    return value(QStringLiteral("child_id")).toInt();
}

int SubjectGraph::weight() const
{
    return value(QStringLiteral("weight")).toInt();
}

QString SubjectGraph::subjectName(int id)
{
    const Record *subject = s_subjectLookup ? s_subjectLookup(id) : nullptr;
    return subject ? subject->name() : QString();
}

QString SubjectGraph::parentName() const
{
    return subjectName(parentId());
}

QString SubjectGraph::childName() const
{
    return subjectName(childId());
}

QDebug operator<<(QDebug debug, const SubjectGraph &relation)
{
    debug.nospace() << "Subjekat [Relacija] " << relation.layer() << ": " << relation.id() << " - "
                    << relation.name();
    return debug;
}

bool operator>(SubjectGraph a, SubjectGraph b)
{
    if (a.id() != b.id())
        return false;
    for (const char *column : {"version", "name", "layer", "parent_id", "child_id", "weight"}) {
        const QString key = QLatin1String(column);
        const bool text = key == QLatin1String("name") || key == QLatin1String("layer");
        const QVariant va = a.value(key);
        const QVariant vb = b.value(key);
        if (text ? va.toString() != vb.toString() : va.toInt() != vb.toInt())
            return true;
    }
    return false;
}
