#pragma once

#include "db/schemasteps.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class ItemBarcode;
class QSqlDatabase;

/// The barcodes the manager added at the till while no back office took them
/// (synchronisation off). Their rows in "item_barcode" are saved as usual, so they scan at
/// once, and each is marked in table `item_barcode_unsent`, in the same transaction: the
/// mark outlives a restart. Once synchronisation is on, the synchroniser pushes each marked
/// barcode as the back office takes a new one, and takes the row the server gives back in
/// place of its own; a barcode the server refuses loses its mark. Until then the clone's
/// barcode table does not replace them.
///
/// Static helpers; the database work runs on the connection given, or the calling thread's.
class UnsentBarcodes
{
public:
    /// The table of the marks: one row per barcode not yet sent.
    static const QString table;

    /// The start-up step that makes the marks' table where it is missing.
    static SchemaSteps::Outcome ensureTable(const QSqlDatabase &db);

    /// Saves the new `barcode` and marks it as unsent, both or neither; without the marks'
    /// table (its start-up step failed) the barcode is saved unmarked, with a warning, so
    /// it still scans. False, the reason in `error`, when nothing was saved.
    static bool saveMarked(ItemBarcode *barcode, QString *error);

    /// One marked barcode as stored: its id here and its row.
    struct Unsent
    {
        int id = 0;
        QJsonObject row;
    };
    /// The marked barcodes in id order; none without the marks' table. False, the reason
    /// in `error`, when the read failed.
    static bool read(const QSqlDatabase &db, QList<Unsent> *unsent, QString *error);
    /// The barcode as the back office takes a new one from the till: "barcode", "item_id"
    /// and "quantity", never the till's id or version.
    static QJsonObject pushForm(const QJsonObject &row);
    /// Whether `serverRow` is a barcode the server saved (it has an id).
    static bool isSaved(const QJsonObject &serverRow);

    /// Puts the server's row of the pushed barcode `localId` in place of the till's row, at
    /// the server's id, and drops its mark, in one transaction. A barcode of the till's own
    /// still unsent under that id moves aside to a free id first, its mark with it; a row of
    /// the server's there is its older copy. Each id change made is appended to `moves`
    /// (from, to). False, nothing changed and the reason in `error`, when a statement failed.
    static bool settle(int localId, const QJsonObject &serverRow, QList<QPair<int, int>> *moves, QString *error);
    /// Drops the mark of `localId`: the server refused the barcode and is not asked again.
    static bool forget(int localId, QString *error);
};
