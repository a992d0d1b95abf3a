#include "db/jsontextwriter.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
QChar jsonTextHexDigit(uint digit)
{
    return QLatin1Char(digit < 10 ? char('0' + digit) : char('a' + digit - 10));
}

void appendJsonTextEscape(QString &out, uint unit, bool fourDigits)
{
    out += QLatin1String("\\u");
    if (fourDigits) {
        out += jsonTextHexDigit(unit >> 12 & 0xf);
        out += jsonTextHexDigit(unit >> 8 & 0xf);
    } else {
        out += QLatin1String("00");
    }
    out += jsonTextHexDigit(unit >> 4 & 0xf);
    out += jsonTextHexDigit(unit & 0xf);
}

// An integer in decimal, as a whole number is written.
void appendJsonTextInteger(QString &out, qint64 value)
{
    char digits[24];
    char *const end = digits + sizeof digits;
    char *first = end;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--first = '-';
    out += QLatin1String(first, int(end - first));
}

// A value that is the double nearest to a whole number of cents, written as those cents
// (no trailing zero); false for any other. Below 1e9 two doubles are much closer than a
// cent, so no shorter text than the cents gives the same double: this is the shortest
// round-trip form QJsonDocument writes, without the general conversion most amounts took.
bool appendJsonTextCents(QString &out, double value)
{
    if (!(std::fabs(value) < 1e9))
        return false;
    const double cents = std::round(value * 100);
    if (cents / 100 != value)
        return false;
    const qint64 whole = qint64(cents);
    const quint64 magnitude = whole < 0 ? 0 - quint64(whole) : quint64(whole);
    if (whole < 0)
        out += QLatin1Char('-');
    appendJsonTextInteger(out, qint64(magnitude / 100));
    const uint fraction = uint(magnitude % 100);
    out += QLatin1Char('.');
    out += QLatin1Char(char('0' + fraction / 10));
    if (fraction % 10 != 0)
        out += QLatin1Char(char('0' + fraction % 10));
    return true;
}

// Integers up to 2^53 are exact as doubles, and written as they are.
constexpr qint64 jsonTextExactIntegers = qint64(1) << 53;

// The compact text of a value in a one-element array, less the brackets: how QJsonDocument
// writes the value.
void appendJsonTextThroughDocument(QString &out, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
    out += QString::fromUtf8(text.constData() + 1, text.size() - 2);
}
} // namespace

void JsonTextWriter::appendString(QString &out, QStringView text)
{
    out += QLatin1Char('"');
    const QChar *const begin = text.data();
    const QChar *const end = begin + text.size();
    const QChar *plain = begin; // start of the run not yet copied
    for (const QChar *c = begin; c != end; ++c) {
        const ushort u = c->unicode();
        if (u >= 0x20 && u != '"' && u != '\\' && (u < 0xd800 || u > 0xdfff))
            continue;
        if (QChar::isHighSurrogate(u) && c + 1 != end && (c + 1)->isLowSurrogate()) {
            ++c;
            continue;
        }
        out.append(plain, int(c - plain));
        plain = c + 1;
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Other control characters, and a surrogate without its pair (which has no UTF-8 form).
            appendJsonTextEscape(out, u, u >= 0x20);
        }
    }
    out.append(plain, int(end - plain));
    out += QLatin1Char('"');
}

void JsonTextWriter::appendDouble(QString &out, double value)
{
    if (!std::isfinite(value)) {
        out += QLatin1String("null");
        return;
    }
    // Whole numbers are written without an exponent; within 2^53 they are exact integers.
    if (std::fabs(value) < double(jsonTextExactIntegers) && value == std::trunc(value)) {
        appendJsonTextInteger(out, qint64(value));
        return;
    }
    constexpr double below2To63 = 9223372036854775808.0;
    if (std::fabs(value) < below2To63 && value == std::trunc(value)) {
        out += QString::number(value, 'f', QLocale::FloatingPointShortest);
        return;
    }
    if (value != std::trunc(value)) {
        if (appendJsonTextCents(out, value))
            return;
        out += QString::number(value, 'g', QLocale::FloatingPointShortest);
        return;
    }
    appendJsonTextThroughDocument(out, QJsonValue(value));
}

void JsonTextWriter::appendValue(QString &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        out += QLatin1String("null");
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QJsonValue::Double:
        appendDouble(out, value.toDouble());
        return;
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    default:
        appendJsonTextThroughDocument(out, value);
    }
}

bool JsonTextWriter::appendVariant(QString &out, const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        out += QLatin1String("null");
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return true;
    case QMetaType::Int:
        appendJsonTextInteger(out, value.toInt());
        return true;
    case QMetaType::UInt:
        appendJsonTextInteger(out, value.toUInt());
        return true;
    case QMetaType::LongLong: {
        // Beyond 2^53 the number is the nearest double, as QJsonValue holds it.
        const qint64 integer = value.toLongLong();
        if (integer > -jsonTextExactIntegers && integer < jsonTextExactIntegers)
            appendJsonTextInteger(out, integer);
        else
            appendDouble(out, double(integer));
        return true;
    }
    case QMetaType::ULongLong: {
        const quint64 integer = value.toULongLong();
        if (integer < quint64(jsonTextExactIntegers))
            appendJsonTextInteger(out, qint64(integer));
        else
            appendDouble(out, double(integer));
        return true;
    }
    case QMetaType::Double:
        appendDouble(out, value.toDouble());
        return true;
    case QMetaType::QString:
        appendString(out, value.toString());
        return true;
    default:
        return false;
    }
}

