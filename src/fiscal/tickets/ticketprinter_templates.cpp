// Ticket templates: percent-escaped ESC/POS with [field] placeholders, one per ticket type.
#include "ticketprinter.h"

#include "io/textfallback.h"

#include <QDebug>
#include <QJsonObject>
#include <QSqlField>
#include <QSqlRecord>
#include <QVariantMap>

// Templates are compared as text up to their first zero byte, so a template that differs
// only after one counts as unchanged.
void TicketPrinter::setTicketData(const QByteArray &data, const QString &type)
{
    const QByteArray stored = m_templates.value(type);
    if (QString::fromUtf8(stored.constData()) == QString::fromUtf8(data.constData()))
        return;
    m_templates.insert(type, data);
    emit ticketDataChanged(data);
}

QByteArray TicketPrinter::getTicketData(const QString &type) const
{
    return m_templates.value(type);
}

// A value comes from a database row or a JSON message: its control bytes (ESC, GS and the
// like) would become printer commands. Line feeds stay, they only break the line.
QByteArray TicketPrinter::dataBytes(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        const uchar byte = uchar(c);
        if ((byte >= 0x20 && byte != 0x7F) || c == '\n')
            out.append(c);
    }
    return out;
}

QString TicketPrinter::dataText(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7F)
            return QString::fromUtf8(dataBytes(text.toUtf8()));
    }
    return text;
}

QString TicketPrinter::shownText(const QString &text) const
{
    return TextFallback::fitTo(m_codec, dataText(text));
}

// Fields are replaced one after another over the whole ticket; values are inserted after
// decoding and never decoded themselves, so a "%" in a name prints as a "%". The template's
// own commands are kept; what a value carries is printed as text only.
QByteArray TicketPrinter::fillTemplate(const QString &type, const QList<QPair<QString, QByteArray>> &values) const
{
    QByteArray ticket = QByteArray::fromPercentEncoding(getTicketData(type));
    for (const auto &value : values)
        ticket.replace(QByteArray("[") + value.first.toUtf8() + "]", dataBytes(value.second));
    return ticket;
}

void TicketPrinter::printTicket(const QSqlRecord &record, const QString &type)
{
    if (!m_enabled) {
        qWarning() << "Stampac je onemogucen";
        return;
    }
    QList<QPair<QString, QByteArray>> values;
    for (int i = 0; i < record.count(); ++i)
        values.append({record.fieldName(i), record.value(i).toString().toUtf8()});
    write(fillTemplate(type, values));
}

// Access tickets come as JSON; their letters with diacritics go out in the 7-bit national
// character set the ticket printers of access sites are set to.
void TicketPrinter::printTicket(const QJsonObject &object, const QString &type)
{
    if (!m_enabled) {
        qWarning() << "Stampac je onemogucen";
        return;
    }
    QList<QPair<QString, QByteArray>> values;
    const QVariantMap members = object.toVariantMap();
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        values.append({it.key(), translate(QString::fromUtf8(it.value().toByteArray().constData()))});
    write(fillTemplate(type, values));
}

QByteArray TicketPrinter::translate(const QString &text) const
{
    static const QList<QPair<QString, QString>> letters = {
        {QStringLiteral("Š"), QStringLiteral("[")},  {QStringLiteral("š"), QStringLiteral("{")},
        {QStringLiteral("Ž"), QStringLiteral("@")},  {QStringLiteral("ž"), QStringLiteral("`")},
        {QStringLiteral("Đ"), QStringLiteral("\\")}, {QStringLiteral("đ"), QStringLiteral("|")},
        {QStringLiteral("Č"), QStringLiteral("^")},  {QStringLiteral("č"), QStringLiteral("~")},
        {QStringLiteral("Ć"), QStringLiteral("]")},  {QStringLiteral("ć"), QStringLiteral("}")},
    };
    QString out = text;
    for (const auto &letter : letters)
        out.replace(letter.first, letter.second);
    return out.toUtf8();
}
