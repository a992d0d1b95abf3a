#include "core/money.h"

#include <QString>

#include <cmath>

double Money::round(double value, int decimals)
{
    if (!isFinite(value))
        return value;
    // Most values lie well clear of a half: then the nearest whole number of units is
    // plain to see from the scaled product, and that many units divided by the scale is
    // exactly the double the fixed-point text would read back as (both are the correctly
    // rounded value of the same decimal). Near a half, or out of range, the text decides.
    static constexpr double kScales[] = { 1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    if (decimals >= 0 && decimals < int(sizeof kScales / sizeof kScales[0])) {
        const double scale = kScales[decimals];
        const double scaled = value * scale;
        if (std::fabs(scaled) < 1e15) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            // The product is off by at most half a unit in its last place.
            const double margin = std::fabs(scaled) * 1e-15 + 1e-300;
            if (std::fabs(fraction - 0.5) > margin) {
                const double units = fraction < 0.5 ? whole : whole + 1;
                return units == 0 ? std::copysign(0.0, value) : units / scale;
            }
        }
    }
    return QString::number(value, 'f', decimals).toDouble();
}

qint64 Money::nearest(double value)
{
    return qRound64(value);
}

qint64 Money::cents(double value)
{
    return nearest(value * 100);
}

bool Money::isFinite(double value)
{
    return std::isfinite(value);
}

bool Money::isZero(double value)
{
    return qAbs(value) <= 1e-12;
}
