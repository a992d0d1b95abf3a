#include "core/money.h"

#include <QString>

#include <cmath>

double Money::round(double value, int decimals)
{
    if (!isFinite(value))
        return value;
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
