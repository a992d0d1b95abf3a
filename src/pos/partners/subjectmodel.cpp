#include "pos/partners/subjectmodel.h"

#include "db/subjectgraph.h"

SubjectModel *SubjectModel::one = nullptr;

namespace {
Record *subjectById(int id)
{
    return SubjectModel::instance()->map.value(id);
}

// The subject graph sits below this module and finds subjects through this lookup.
const bool s_lookupInstalled = (SubjectGraph::setSubjectLookup(subjectById), true);
} // namespace

SubjectModel::SubjectModel(QObject *parent)
    : SyncTableTemplate<Subject>(parent)
{
    setObjectName(QStringLiteral("SubjectModel"));
}

SubjectModel *SubjectModel::instance()
{
    if (!one) {
        one = new SubjectModel();
        one->loadTable();
    }
    return one;
}

void SubjectModel::loadTable()
{
    qDebug() << objectName() << "Učitavanje subjekata...";
    QList<Subject *> subjects;
    if (!selectRows(QStringLiteral("SELECT * FROM subject order by name ASC"), subjects)) {
        qCritical() << objectName() << "Greska ucitavanja subjekata iz baze";
        return;
    }
    setMap(byId(subjects));
}

int SubjectModel::columnCount(const QModelIndex &) const
{
    return 5;
}

QVariant SubjectModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Subject *subject = at(index.row());
    if (!subject)
        return QVariant();
    switch (index.column()) {
    case 0:
        return subject->id();
    case 1:
        return subject->name();
    default:
        return QVariant();
    }
}
