/*
 * Holds the rows of table "subject" as records in one shared table model, whose id map turns an id
 * into a subject. A static initialiser hands the subject graph a lookup into that map, so the
 * graph can find subjects without depending on this module. Views read cells through data(), a
 * rename goes through setData() to the database before it is signalled, and server rows are turned
 * into records and merged by loadJson().
 */
#include "trade/partners/subjectmodel.h"

#include "db/subjectgraph.h"

#include <QThread>

SubjectModel *SubjectModel::one = nullptr;

namespace {
// Goes through instance(), so the first lookup may be what creates and loads the model. An id the
// map lacks gives null.
Record *subjectById(int id)
{
    return SubjectModel::instance()->map.value(id);
}

// The subject graph sits below this module and finds subjects through this lookup.
const bool s_lookupInstalled = (SubjectGraph::setSubjectLookup(subjectById), true);

// The order is that of the header texts in headerData(). ColumnCount must stay last, because it
// sizes that array and bounds the section check.
enum Column { IdColumn, NameColumn, TypeColumn, CodeColumn, VersionColumn, ColumnCount };
} // namespace

SubjectModel::SubjectModel(QObject *parent)
    : SyncTableTemplate<Subject>(parent)
{
    setObjectName(QStringLiteral("SubjectModel"));
}

SubjectModel *SubjectModel::instance()
{
    return SyncTable::singleton(one, [](SubjectModel *model) {
        // The table is read before the model starts to follow edits, so an edit that arrives finds
        // the rows already in place.
        model->loadTable();
        model->followEdits(QStringLiteral("subject"));
    });
}

void SubjectModel::loadTable()
{
    QList<Subject *> subjects;
    // On failure the function returns before setMap(), so the model keeps what it held.
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM subject order by name ASC"),
                              "Učitavanje subjekata...", "Greska ucitavanja subjekata iz baze", subjects))
        return;
    setMap(byId(subjects));
}

int SubjectModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant SubjectModel::data(const QModelIndex &index, int role) const
{
    // EditRole gets the same value as DisplayRole, so a cell editor opens with the current text
    // instead of an empty field.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Subject *subject = at(index.row());
    if (!subject)
        return QVariant();
    switch (index.column()) {
    case IdColumn:
        return subject->id();
    case NameColumn:
        return subject->name();
    case TypeColumn:
        return subject->type();
    case CodeColumn:
        return subject->code();
    case VersionColumn:
        return subject->version();
    default:
        return QVariant();
    }
}

bool SubjectModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    Subject *subject = at(index.row());
    if (!subject || role != Qt::EditRole || index.column() != NameColumn)
        return false;
    // The column is NOT NULL: an empty name would only drop the field in memory and write
    // nothing, leaving the row and the model apart.
    const QString name = value.toString();
    if (name.trimmed().isEmpty())
        return false;
    // Read before setName() overwrites the field, since it is needed to undo a failed save.
    const QVariant before = subject->value(QStringLiteral("name"));
    subject->setName(name);
    if (!subject->dbSave()) {
        // The row keeps its old name, so must the model.
        subject->insert(QStringLiteral("name"), before);
        return false;
    }
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

QVariant SubjectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[ColumnCount] = { QT_TR_NOOP("id"), QT_TR_NOOP("naziv"), QT_TR_NOOP("vrsta"),
                                                      QT_TR_NOOP("sifra"), QT_TR_NOOP("verzija") };
    // The section is checked before it is used as an index, because the array has no entry outside
    // 0 to ColumnCount - 1.
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    return tr(headers[section]);
}

void SubjectModel::loadJson(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}
