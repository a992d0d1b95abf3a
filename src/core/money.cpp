#include "core/money.h"

#include <QString>

#include <cmath>

namespace {
// The whole number of units of 10^-decimals nearest to `value`, when the scaled product
// shows it plainly. Most values lie well clear of a half: then the nearest whole number of
// units is plain to see from the product, and it is the number the fixed-point text of the
// value writes (both round the same decimal). Near a half, or out of range, only the text
// decides and this gives false.
bool moneyPlainUnits(double value, int decimals, double *units)
{
    static constexpr double kScales[] = { 1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    if (!std::isfinite(value) || decimals < 0 || decimals >= int(sizeof kScales / sizeof kScales[0]))
        return false;
    const double scaled = value * kScales[decimals];
    if (!(std::fabs(scaled) < 1e15))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The product is off by at most half a unit in its last place.
    const double margin = std::fabs(scaled) * 1e-15 + 1e-300;
    if (std::fabs(fraction - 0.5) <= margin)
        return false;
    *units = fraction < 0.5 ? whole : whole + 1;
    return true;
}

double moneyScale(int decimals)
{
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return scale;
}
} // namespace

double Money::round(double value, int decimals)
{
    if (!isFinite(value))
        return value;
    // That many units divided by the scale is exactly the double the fixed-point text
    // would read back as: both are the correctly rounded value of the same decimal.
    double units = 0;
    if (moneyPlainUnits(value, decimals, &units))
        return units == 0 ? std::copysign(0.0, value) : units / moneyScale(decimals);
    return QString::number(value, 'f', decimals).toDouble();
}

QString Money::fixed(double value, int decimals)
{
    double units = 0;
    // A value rounding to zero from below is left to the text, which keeps its sign.
    if (!moneyPlainUnits(value, decimals, &units) || (units == 0 && std::signbit(value)))
        return QString::number(value, 'f', decimals);
    const bool negative = units < 0;
    quint64 rest = quint64(negative ? -units : units);
    // Digits from the last: at most 15 of the units, a point and a sign.
    char text[24];
    char *end = text + sizeof text;
    char *at = end;
    int written = 0;
    do {
        if (written == decimals && decimals > 0)
            *--at = '.';
        *--at = char('0' + rest % 10);
        rest /= 10;
        ++written;
    } while (rest != 0 || written <= decimals);
    if (negative)
        *--at = '-';
    return QString::fromLatin1(at, int(end - at));
}

qint64 Money::nearest(double value)
{
    return qRound64(value);
}

qint64 Money::cents(double value)
{
    return nearest(value * 100);
}

qint64 Money::halfUp(double value)
{
    return qint64(std::floor(value + 0.5));
}

qint32 Money::halfUp32(double value)
{
    return static_cast<qint32>(std::floor(value + 0.5));
}

qint64 Money::fixedUnits(double value, int decimals)
{
    return std::llround(round(value, decimals) * moneyScale(decimals));
}

qint64 Money::centsOfTenThousandths(qint64 tenThousandths)
{
    // floor((value + 50) / 100) in whole numbers: C++ division truncates towards zero.
    const qint64 shifted = tenThousandths + 50;
    qint64 cents = shifted / 100;
    if (shifted % 100 < 0)
        --cents;
    return cents;
}

bool Money::isFinite(double value)
{
    return std::isfinite(value);
}

bool Money::isZero(double value)
{
    return qAbs(value) <= 1e-12;
}
