/*
 * Shows documents as a read-only six-column table and fills it from JSON or from the database.
 * loadJson builds one heap Document for each array element, and byId then keys them by id for
 * setMap, which takes the place of the rows held before. selectDocuments does the same building
 * from query rows but stops at a plain list, leaving the keying and storing to its caller.
 */
#include "trade/documents/documentmodel.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "gui/datetimeproxymodel.h"
#include "trade/documents/documenttype.h"

#include <QSqlError>
#include <QThread>

QMap<QString, DocumentModel *> DocumentModel::modelMap;

DocumentModel::DocumentModel(QObject *parent)
    : SyncTableTemplate<Document>(parent)
{
    setObjectName(QStringLiteral("DocumentModel"));
}

int DocumentModel::columnCount(const QModelIndex &) const
{
    // This count, the titles and bound in headerData and the cases in data go together; a seventh
    // column needs all of them changed.
    return 6;
}

QVariant DocumentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *titles[] = { "id", "vrsta", "datum", "opis", "status", "ukupno" };
    if (section < 0 || section >= 6)
        return QVariant();
    return QString::fromLatin1(titles[section]);
}

QVariant DocumentModel::data(const QModelIndex &index, int role) const
{
    // The edit role passes for column 2 alone; asked of another column it gives an empty value.
    if (!index.isValid() || (role != Qt::DisplayRole && !(role == Qt::EditRole && index.column() == 2)))
        return QVariant();
    Document *document = at(index.row());
    if (!document)
        return QVariant();
    // The issue time shows as local time in the system's format; the edit role keeps the
    // moment for an export.
    if (index.column() == 2)
        return role == Qt::EditRole ? QVariant(document->issueDate())
                                    : QVariant(DateTimeProxyModel::displayText(document->issueDate()));
    switch (index.column()) {
    case 0:
        return document->id();
    case 1: {
        const DocumentType *type = document->documentType();
        return type ? type->name() : QStringLiteral("?");
    }
    case 3:
        return document->anyDescription();
    case 4:
        return document->status();
    case 5:
        return document->total();
    default:
        return QVariant();
    }
}

void DocumentModel::registerModel(const QString &name, DocumentModel *model)
{
    modelMap.insert(name, model);
}

DocumentModel *DocumentModel::registeredModel(const QString &name)
{
    return modelMap.value(name);
}

void DocumentModel::unregisterModel(const QString &name)
{
    modelMap.remove(name);
}

void DocumentModel::loadJson(QJsonArray ja)
{
    // Run on the model's own thread, the queued call finds the threads equal and goes on below.
    // The test is also what prevents a deadlock, since a blocking queued call to one's own thread
    // would wait for itself.
    if (QThread::currentThread() != thread()) {
        // The documents and the model belong to the model's thread.
        QMetaObject::invokeMethod(this, [this, ja] { loadJson(ja); }, Qt::BlockingQueuedConnection);
        return;
    }
    qDebug() << objectName() << "json update" << ja.size();
    QList<Document *> documents;
    for (const QJsonValue &element : ja) {
        auto *document = new Document;
        // An element that is not an object arrives here as an empty one and still makes a
        // document.
        document->loadJsonObject(element.toObject());
        documents << document;
    }
    setMap(byId(documents));
}

bool DocumentModel::selectDocuments(const QString &sql, const QVariantList &bind, QList<Document *> &documents,
                                    QString *error)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(sql);
    for (const QVariant &value : bind)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // The rows are read first: loading a document runs queries of its own.
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    query.finish();
    for (const QSqlRecord &row : qAsConst(rows)) {
        // Documents are appended, so entries already in the list stay, and the caller has to free
        // or hand on the new ones.
        auto *document = new Document;
        document->loadRecord(row);
        documents << document;
    }
    return true;
}

QMap<int, Record *> DocumentModel::byId(const QList<Document *> &documents)
{
    QMap<int, Record *> result;
    for (Document *document : documents) {
        // A new id gets a null slot, and deleting null does nothing. With ids 7, 9, 7 the third
        // document deletes the first and takes its slot, so afterwards use the map, as the list
        // still holds the deleted pointer.
        Record *&slot = result[document->id()];
        delete static_cast<Document *>(slot);
        slot = document;
    }
    return result;
}
