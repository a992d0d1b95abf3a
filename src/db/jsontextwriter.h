#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVariant>

/// Writes compact JSON text character for character as QJsonDocument::toJson(Compact) would
/// (then read back with QString::fromUtf8), without building a document: the debug lines of
/// saved rows show every row this way, and making the document costs far more than the row's
/// insert. Values of kinds it does not write itself go through QJsonDocument, so the text is
/// the same for every value. Pure functions; any thread.
class JsonTextWriter
{
public:
    /// A text as a JSON string, quotes included.
    static void appendString(QString &out, QStringView text);
    /// A number as QJsonDocument writes it: "null" when not finite.
    static void appendDouble(QString &out, double value);
    /// A value of any kind.
    static void appendValue(QString &out, const QJsonValue &value);
    /// A column value as QJsonValue::fromVariant would make it, for the kinds written
    /// directly (null, bool, the integer kinds, double, string); false, writing nothing,
    /// for any other kind.
    static bool appendVariant(QString &out, const QVariant &value);
};
