/*
 * Maps typed accessors onto the columns of an "item_log" row by name; the constructor's table name
 * ties the record to that table. Values pass unchecked.
 */
#include "db/itemlog.h"

ItemLog::ItemLog()
{
    table = QStringLiteral("item_log");
}

QDateTime ItemLog::at() const
{
    return value(QStringLiteral("at")).toDateTime();
}

QVariant ItemLog::document_id() const
{
    // The conversion to int makes NULL and 0 look the same; read the raw `value` to tell them
    // apart.
    return value(QStringLiteral("document_id")).toInt();
}

int ItemLog::item_id() const
{
    return value(QStringLiteral("item_id")).toInt();
}

int ItemLog::source_id() const
{
    return value(QStringLiteral("source_id")).toInt();
}

int ItemLog::destination_id() const
{
    return value(QStringLiteral("destination_id")).toInt();
}

int ItemLog::count() const
{
    return value(QStringLiteral("count")).toInt();
}

void ItemLog::setId(int id)
{
    insert(QStringLiteral("id"), id);
}

void ItemLog::setAt(QDateTime at)
{
    insert(QStringLiteral("at"), at);
}

void ItemLog::setDocument_id(QVariant documentId)
{
    // Stored as given, so passing on what `document_id` returned for a NULL stores 0, not NULL.
    insert(QStringLiteral("document_id"), documentId);
}

void ItemLog::setItem_id(int itemId)
{
    insert(QStringLiteral("item_id"), itemId);
}

void ItemLog::setSource_id(int sourceId)
{
    insert(QStringLiteral("source_id"), sourceId);
}

void ItemLog::setDestination_id(int destinationId)
{
    insert(QStringLiteral("destination_id"), destinationId);
}

void ItemLog::setCount(int count)
{
    insert(QStringLiteral("count"), count);
}
