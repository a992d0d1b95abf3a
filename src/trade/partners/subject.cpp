#include "trade/partners/subject.h"

#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QMultiMap>

int Subject::supplier_id = 1;
int Subject::company_id = 1;

Subject::Subject()
{
    table = QStringLiteral("subject");
}

Subject::~Subject() = default;

QString Subject::type() const
{
    return value(QStringLiteral("type")).toString();
}

int Subject::typeId() const
{
    return value(QStringLiteral("type_id")).toInt();
}

QString Subject::code() const
{
    return value(QStringLiteral("code")).toString();
}

QString Subject::address() const
{
    return value(QStringLiteral("address")).toString();
}

QString Subject::status() const
{
    return value(QStringLiteral("status")).toString();
}

int Subject::dueDays() const
{
    return value(QStringLiteral("due_days")).toInt();
}

QString Subject::vat() const
{
    return value(QStringLiteral("vat")).toString();
}

QMap<int, Subject *> Subject::parents(const QString &layer) const
{
    QMultiMap<QString, QVariant> filter;
    filter.insert(QStringLiteral("layer"), layer);
    filter.insert(QStringLiteral("child_id"), id());
    const QMap<int, SubjectGraph *> relations = SubjectGraphModel::instance()->findAll(filter);
    const QMap<int, Record *> &subjects = SubjectModel::instance()->map;
    QMap<int, Subject *> result;
    for (const SubjectGraph *relation : relations) {
        if (Record *parent = subjects.value(relation->parentId()))
            result.insert(parent->id(), static_cast<Subject *>(parent));
    }
    return result;
}

QMap<int, Subject *> Subject::ancestors(const QString &layer, int depth) const
{
    QMap<int, Subject *> result;
    if (depth <= 0)
        return result;
    const QMap<int, Subject *> direct = parents(layer);
    for (Subject *parent : direct) {
        result.insert(parent->id(), parent);
        const QMap<int, Subject *> further = parent->ancestors(layer, depth - 1);
        for (auto it = further.constBegin(); it != further.constEnd(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

QDebug operator<<(QDebug debug, const Subject &subject)
{
    debug.nospace() << "Subjekat: " << subject.id() << " - " << subject.name();
    return debug;
}

bool operator>(Subject a, Subject b)
{
    if (a.id() != b.id())
        return false;
    if (a.version() != b.version())
        return true;
    for (const char *column : { "name", "code", "address", "type", "status", "vat" }) {
        const QString key = QLatin1String(column);
        if (a.value(key).toString() != b.value(key).toString())
            return true;
    }
    return a.dueDays() != b.dueDays();
}
