#pragma once

#include "db/record.h"

#include <QDateTime>

/// The record of table "item_log": one movement of a count of an item from a source
/// subject to a destination subject at a moment, optionally under a document. Reading,
/// writing and the JSON form are those of every record.
class ItemLog : public Record
{
public:
    ItemLog();

    QDateTime at() const;
    /// The document as an int held in a QVariant; 0 when the column is NULL.
    QVariant document_id() const;
    int item_id() const;
    int source_id() const;
    int destination_id() const;
    int count() const;

    /// Unlike `Record::setId`, 0 is written as a value rather than removing the column.
    void setId(int id);
    void setAt(QDateTime at);
    /// A null QVariant for no document.
    void setDocument_id(QVariant documentId);
    void setItem_id(int itemId);
    void setSource_id(int sourceId);
    void setDestination_id(int destinationId);
    void setCount(int count);
};
