#include "petrol/fueldispenser.h"

#include <QDebug>

#include <cmath>

FuelDispenser::FuelDispenser(QObject *parent)
    : Object(parent)
{
}

void FuelDispenser::setValve(int valve)
{
    if (valve == int(m_valve))
        return;
    m_valve = valve != 0;
    emit valveChanged(int(m_valve));
}

namespace {
template<typename Signal> void store(FuelDispenser *self, int &field, int value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(self->*signal)(value);
}
} // namespace

void FuelDispenser::setCurrent(int current)
{
    store(this, m_current, current, &FuelDispenser::currentChanged);
}
void FuelDispenser::setLast(int last)
{
    store(this, m_last, last, &FuelDispenser::lastChanged);
}
void FuelDispenser::setTotal(int total)
{
    store(this, m_total, total, &FuelDispenser::totalChanged);
}
void FuelDispenser::setLastIndex(int lastIndex)
{
    store(this, m_lastIndex, lastIndex, &FuelDispenser::lastIndexChanged);
}

void FuelDispenser::setFactor(double factor)
{
    qWarning("Floating point comparison needs context sanity check");
    if (std::abs(factor - m_factor) * 1e12 <= std::min(std::abs(factor), std::abs(m_factor)))
        return;
    m_factor = factor;
    emit factorChanged(factor);
}
