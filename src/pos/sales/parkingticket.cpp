#include "pos/sales/parkingticket.h"

#include <QLocale>

QChar ParkingTicket::checkCharacter(const QString &body)
{
    quint8 sum = 0;
    for (int i = 0; i + 1 < body.size(); ++i) {
        const ushort code = body.at(i).unicode();
        if (code < 256)
            sum ^= static_cast<quint8>(code & 15);
    }
    return QChar(65 + sum);
}

bool ParkingTicket::read(const QString &value, const QDateTime &now)
{
    error.clear();
    badCheck = false;
    const QString body = value.mid(1);
    if (body.isEmpty() || body.back().unicode() >= 256 || body.back() != checkCharacter(body)) {
        badCheck = true;
        error = QStringLiteral("Barkod je neispravan");
        return false;
    }
    // At least one digit of item id before the ten of the time and the check character.
    if (body.size() < 12) {
        error = QStringLiteral("Ulaznica je prekratka");
        return false;
    }
    itemIdText = body.left(body.size() - 11);
    const QString stamp = body.mid(body.size() - 11, 10);
    for (const QChar c : stamp) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            error = QStringLiteral("Vrijeme ulaza nije ispravno");
            return false;
        }
    }
    entry = QDateTime::fromString(QStringLiteral("20") + stamp, QStringLiteral("yyyyMMddhhmm"));
    if (!entry.isValid()) {
        error = QStringLiteral("Vrijeme ulaza nije ispravno");
        return false;
    }
    elapsed = entry.secsTo(now);
    if (elapsed < 0) {
        error = QStringLiteral("Vrijeme ulaza je u buducnosti");
        return false;
    }
    if (elapsed > maximumStaySecs) {
        error = QStringLiteral("Vrijeme ulaza je predaleko u proslosti");
        return false;
    }
    return true;
}

double ParkingTicket::applyStep(const QString &entry, double value)
{
    if (entry.isEmpty())
        return value;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double number = c.toDouble(entry.mid(1).trimmed());
    return entry.at(0) == QLatin1Char('=') ? number : value + number;
}

void ParkingTicket::walk(const QStringList &intervals, const QStringList &quantities, const QStringList &prices,
                         qint64 elapsed, double *quantity, double *price)
{
    auto at = [](const QStringList &list, int j) { return list.isEmpty() ? QString() : list.at(qMin(j, list.size() - 1)); };
    qint64 remaining = elapsed;
    for (int j = 0; remaining > 0; ++j) {
        *quantity = applyStep(at(quantities, j), *quantity);
        *price = applyStep(at(prices, j), *price);
        const int step = at(intervals, j).toInt(nullptr, 10);
        if (step < 1)
            break;
        remaining -= step;
    }
}
