#include "trade/documents/accessmodel.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/payments/documentrows.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>

#include <memory>

AccessModel::AccessModel(QObject *parent)
    : SyncTableTemplate<Access>(parent)
{
    setObjectName(QStringLiteral("AccessModel"));
}

AccessModel::AccessModel()
    : AccessModel(nullptr)
{
}

int AccessModel::columnCount(const QModelIndex &) const
{
    return 9;
}

QVariant AccessModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const Access *row = static_cast<const Access *>(rows.at(index.row()));
    switch (index.column()) {
    case 0: return row->id();
    case 1: return row->name();
    default: return QVariant();
    }
}

void AccessModel::loadTable(int documentId)
{
    qDebug() << objectName() << "Učitavanje stavki za dokument" << documentId;
    QList<Access *> rowsRead;
    QString error;
    if (!selectRows(QStringLiteral("SELECT * FROM access WHERE document_id = ") + QString::number(documentId), rowsRead,
                    &error)) {
        qCritical() << objectName() << "Greska ucitavanja pristupa za dokument " << documentId << error;
        return;
    }
    setMap(byId(rowsRead));
    setDocumentId(documentId);
}

void AccessModel::setDocumentId(int documentId)
{
    DocumentRows::writeDocumentId(rows, documentId);
    if (documentId == m_documentId)
        return;
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

void AccessModel::dbDetach()
{
    DocumentRows::detach(rows);
}

std::shared_ptr<SqlQuery> AccessModel::preparedQuery(const QString &sql)
{
    // The centre asks for a holder's last row on every request: its statement is prepared
    // once per thread and connection (a round trip to a MySQL server, a schema check under
    // SQLite), and prepared again when the connection was replaced or closed.
    thread_local QHash<QString, std::shared_ptr<SqlQuery>> prepared;
    QSqlDatabase db = Baza::instance()->threadConnection();
    std::shared_ptr<SqlQuery> &query = prepared[sql];
    if (!query || !db.isOpen() || query->driver() != db.driver()) {
        query = std::make_shared<SqlQuery>(db);
        if (!query->prepare(sql))
            query.reset();
    }
    return query;
}

Access *AccessModel::loadOne(const QString &sql, const QVariantList &bind)
{
    const std::shared_ptr<SqlQuery> query = preparedQuery(sql);
    if (!query)
        return nullptr;
    for (const QVariant &value : bind)
        query->addBindValue(value);
    Access *record = nullptr;
    if (query->exec() && query->next()) {
        record = new Access;
        record->loadRecord(query->record());
    }
    // A statement left open would hold SQLite's read lock against the writes that follow.
    query->finish();
    return record;
}

int AccessModel::lastGrantedArea(int subjectId, bool *found)
{
    *found = false;
    static const QString sql = QStringLiteral(
        "SELECT enter_area_id FROM access WHERE subject_id = %1 AND granted <> 0 ORDER BY id DESC LIMIT 1");
    static const QString bound = sql.arg(QLatin1Char('?'));
    QSqlDatabase db = Baza::instance()->threadConnection();
    std::shared_ptr<SqlQuery> query;
    if (db.driverName() == QLatin1String("QMYSQL")) {
        // The centre reads this on every request of a holder inside. A prepared statement
        // costs the MySQL driver two round trips per run (a reset, then the execution);
        // the text form one. The id is an integer the program formats.
        query = std::make_shared<SqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->exec(sql.arg(subjectId)))
            return 0;
    } else {
        query = preparedQuery(bound);
        if (!query)
            return 0;
        query->addBindValue(subjectId);
        if (!query->exec())
            return 0;
    }
    int area = 0;
    if (query->next()) {
        *found = true;
        area = query->value(0).toInt();
    }
    query->finish();
    return area;
}

Access *AccessModel::loadLastGranted(int subjectId)
{
    // Ordered by id and limited, so the (subject_id) index serves it on both drivers.
    return loadOne(QStringLiteral("SELECT * FROM access WHERE subject_id = ? AND granted <> 0 ORDER BY id DESC LIMIT 1"),
                   { subjectId });
}

Access *AccessModel::loadLast()
{
    return loadOne(QStringLiteral("SELECT * FROM access ORDER BY id DESC LIMIT 1"), {});
}

bool AccessModel::ensureUnsentIndex()
{
    // Both SQLite and MariaDB know "IF NOT EXISTS" for indexes.
    SqlQuery query(Baza::instance()->threadConnection());
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS access_remote_id_id ON access (remote_id, id)"))) {
        qCritical() << "AccessModel" << "Indeks nesinhronizovanih zapisa nije napravljen:" << query.lastError().text();
        return false;
    }
    qDebug() << "AccessModel" << "Indeks nesinhronizovanih zapisa (remote_id, id) postoji";
    return true;
}

Access *AccessModel::loadLastUnsent()
{
    return loadOne(QStringLiteral("SELECT * FROM access WHERE remote_id IS NULL ORDER BY id LIMIT 1"), {});
}
