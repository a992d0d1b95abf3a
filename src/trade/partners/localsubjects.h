#pragma once

#include "db/schemasteps.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class Record;
class Subject;

/// The partners this installation entered itself while no back office took them (a
/// customer added with synchronisation off). Their rows carry the marker column
/// `local_only`, and their ids are the till's own: on the server the same id may be
/// another partner. Before the server's subject table replaces the local one, each of
/// them is sent to the back office and moved to the id the server gave it, together with
/// every row that points at it; until then the local table keeps them.
///
/// Static helpers; the database work runs on the calling thread's connection.
class LocalSubjects
{
public:
    /// The marker column: 1 while the row is the till's own, NULL for the server's rows.
    static const QString column;

    /// The start-up step that gives table "subject" the marker column and its index.
    static SchemaSteps::Outcome ensureColumn(const QSqlDatabase &db);
    /// The ids of the rows of `db` still marked as the till's own, read by the marker's
    /// index: with none, one lookup however many partners the table holds. None when the
    /// table has no marker column; false, with `ids` as they were and the reason in
    /// `error`, when the read failed.
    static bool localIds(const QSqlDatabase &db, QSet<int> *ids, QString *error);
    /// The columns of table "document" that name a partner, as the modules named them.
    static QStringList documentColumns();

    /// Marks a subject about to be saved as the till's own; nothing when the table has no
    /// marker column (its start-up step failed), so the save still succeeds.
    static void mark(Subject *subject);
    static bool isLocal(const Record *subject);
    /// Whether the stored row `id` is still the till's own; `serverId` gets the server's
    /// id noted on it when it was pushed and not yet moved (0 when none). False also when
    /// the row cannot be read.
    static bool stillLocal(int id, int *serverId);
    /// The subject as the back office takes a new partner: without the till's id, its
    /// marker and the server's bookkeeping, so the server makes a row of its own.
    static QJsonObject pushForm(const Record *subject);

    /// Moves the till's row `localId` to `serverId`, the server's values (`serverRow`)
    /// over its own, and points every row that refers to it (the subject columns the
    /// modules named, `SchemaSteps::subjectColumns`) at the new id, in one transaction; the
    /// stock totals follow by their triggers. A row of the till's own already under
    /// `serverId` is first moved aside to a free id; a row of the server's there is its
    /// older copy and takes the till's values. Each id change made is appended to `moves`
    /// (from, to) in the order made. False, with nothing changed, the reason in `error`
    /// and a critical line the first time that reason comes, when any statement fails.
    static bool moveTo(int localId, int serverId, const QJsonObject &serverRow, QList<QPair<int, int>> *moves,
                       QString *error);
};
