#pragma once

#include <QString>

class Item;

/// Writes fuel documents: an order document of type 11 with status "ok", of the station's
/// store and numbered in its series, with one line of a fuel item, made whole and stored in
/// one save, then listed in the POS engine's fuel documents. Shared by the pump loggers and
/// the dispenser text logger. GUI thread.
class FuelDocument
{
public:
    /// The document's type.
    static constexpr int kType = 11;

    /// What a written document got: its id and its line's unit price.
    struct Written
    {
        qint64 id = 0;
        double price = 0.0;
    };

    /// The station's store, the one a sale is made in: the POS engine's `storeId` when the
    /// subject model holds that store, else 0. Without one, fuel documents are stored without
    /// a number, and one critical line (with `source` in front) names the missing setting:
    /// the first time it is found missing, not at every fuelling.
    static int storeId(const QString &source);

    /// Writes `quantity` of `item`; `description` names the document and a non-empty
    /// `lineDescription` replaces the item's name on the line. `source` starts the log
    /// lines. False, with nothing stored, when numbering or the save fails. Without a POS engine the
    /// saved document is listed by the next one that starts.
    static bool write(const Item &item, double quantity, const QString &description, const QString &lineDescription,
                      const QString &source, Written *written = nullptr);
};
