#pragma once

#include "db/schemasteps.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class Document;
class QThread;
class Shift;

/// What one push of shifts and documents reads, holds back and leaves marked, on the
/// connection of the thread it runs on (the push's pool thread; the confirmations on the
/// engine's).
///
/// A closed document of a type the fiscaliser acts on goes only once it holds its fiscal
/// number. Between a close's commit and the save of its number (seconds on a printer) the
/// push of another till, or this till's previous one, would find it; the back office
/// confirmed it without a number and nobody sent it again. One without its number (none
/// yet, unknown, or waiting for the printer's journal) waits until it has one or until its
/// fiscal period has closed: nothing numbers it after that, and it goes as it is (once a
/// journal match that may still number it has ended). Without a
/// fiscaliser, with one that leaves no mark on documents (the Serbian device) or for a
/// document outside any period, nothing waits.
///
/// A document that went without its number is marked (table `document_resend`): once it
/// holds one it goes again, with the remote id it has, and the back office takes the new
/// copy over the old one. The mark is written before the remote id, so a till killed in
/// between sends the document again rather than never.
class PushBatch
{
public:
    /// `numbersFirst`: the configured fiscaliser marks the documents it fiscalises, so
    /// documents wait for their numbers; `now`: the moment a period's close is compared with.
    PushBatch(const QSqlDatabase &db, bool all, bool numbersFirst, const QDateTime &now);
    ~PushBatch();
    PushBatch(const PushBatch &) = delete;
    PushBatch &operator=(const PushBatch &) = delete;

    /// The table of the marks: one row per document the back office holds without its number.
    static const QString markerTable;
    /// The start-up step that makes the marks' table where it is missing.
    static SchemaSteps::Outcome ensureMarkerTable(const QSqlDatabase &db);

    /// The statement that finds the documents to send: the closed ones not yet sent (by the
    /// partial index of unsent documents), or with `all` every closed one.
    static QString documentStatement(bool all);
    /// The statement that finds the marked documents: from the marks, each by its key.
    static QString markedStatement();

    /// Whether `fiscalId`, as stored, is a receipt's number: not none (NULL, 0) and not the
    /// printed receipt whose number is unknown.
    static bool holdsNumber(const QVariant &fiscalId);
    /// Whether a document of the fiscal kind `fiscalKind` (`document_type.fiscal`), in the
    /// period `periodId` (0: none), waits for its number under the fiscaliser's `numbersFirst`.
    static bool numberAwaited(bool numbersFirst, int fiscalKind, int periodId);

    /// Reads the shifts to send into `shifts` (the caller owns them); false with the
    /// query's error in `error`.
    bool readShifts(QList<Shift *> *shifts, QString *error);
    /// Reads the documents to send and their fiscal rows. A document `heldBack` names (a
    /// partner still the till's own) and one waiting for its number are counted, not read.
    /// False with the query's error in `error`.
    bool readDocuments(const std::function<bool(const QSqlRecord &)> &heldBack, QString *error);

    /// The documents of `ids` among the rows read, loaded whole (lines, payments, fiscal
    /// row) and handed to `thread`; the caller owns them.
    QList<Document *> load(const QList<int> &ids, QThread *thread) const;
    /// A test for `readDocuments` that holds back the rows whose `columns` name one of
    /// `partners`; none when there are none.
    static std::function<bool(const QSqlRecord &)> namingAnyOf(const QSet<int> &partners, const QStringList &columns);

    /// The rows to send, by document id, and each one's row as read with its fiscal row
    /// (what tells a held copy from a changed one).
    const QHash<int, QSqlRecord> &rows() const { return m_rows; }
    const QHash<int, QByteArray> &prints() const { return m_prints; }
    /// Documents left for a later push: their partner is not on the server yet; their
    /// fiscal number is not there yet.
    int waitingForPartner() const { return m_waitingForPartner; }
    int waitingForNumber() const { return m_waitingForNumber; }
    /// The marked documents this push found (numbered since or not).
    QSet<int> marked() const { return m_marked; }

    /// The line the push logs: what it sends and what waits.
    static QString logLine(const QJsonArray &shifts, const QJsonArray &documents, int waitingForNumber);

    /// After the back office confirmed document `id`: marks it when the copy it holds went
    /// without the number it waits for (`unnumbered`), drops the mark of a marked one
    /// (`wasMarked`) that went with its number. False with the reason in `error`.
    static bool noteConfirmed(const QSqlDatabase &db, int id, bool unnumbered, bool wasMarked, QString *error);

private:
    /// Reads the fiscal kinds of the document types, once per push.
    bool readFiscalKinds(QString *error);
    /// Whether the period `periodId` has closed by now; read once per period and push.
    bool periodClosed(int periodId);
    /// Whether the document of `row` waits for its fiscal number.
    bool waitsForNumber(const QSqlRecord &row);
    /// Takes `row` in (unless held back or waiting); `marked` rows only once they hold a number.
    void take(const QSqlRecord &row, bool marked, const std::function<bool(const QSqlRecord &)> &heldBack);
    /// Adds the fiscal rows of `statement` (its placeholders bound to `values`) to the
    /// prints of the rows read.
    bool addFiscalRows(const QString &statement, const QVariantList &values, QString *error);
    /// Whether the marks' table is there (an installation whose start-up steps have not run).
    bool hasMarkerTable();

    QSqlDatabase m_db;
    bool m_all;
    bool m_numbersFirst;
    QDateTime m_now;
    QHash<int, int> m_fiscalKinds;
    QHash<int, bool> m_periodClosed;
    QHash<int, QSqlRecord> m_rows;
    QHash<int, QByteArray> m_prints;
    QSet<int> m_marked;
    int m_waitingForPartner = 0;
    int m_waitingForNumber = 0;
};
