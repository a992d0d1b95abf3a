#pragma once

#include <QString>

/// The program's one rule for rounding money, quantities and percents. Every figure of a
/// document line, a discount, a payment or an installment plan is rounded through here, so
/// that the same value rounds the same way wherever it is computed.
namespace Money {
/// `value` to `decimals` places: written in fixed notation with that many decimals and
/// read back. The nearest value is taken and an exact half of the stored binary value goes
/// away from zero (0.125 gives 0.13, -0.125 gives -0.13); 1.005, stored a little below,
/// gives 1.0. NaN and infinities come back as they are.
double round(double value, int decimals);
/// `value` written in fixed notation with `decimals` places: the very text of
/// `QString::number(value, 'f', decimals)`, made without it for ordinary amounts.
QString fixed(double value, int decimals);
/// The whole number nearest to `value`, an exact half going up (2.5 gives 3, -2.5 gives
/// -2): how whole cents are taken from an amount times 100.
qint64 nearest(double value);
/// Whole cents of an amount: `nearest(value * 100)`.
qint64 cents(double value);
/// Neither NaN nor an infinity.
bool isFinite(double value);
/// Zero but for the noise of binary arithmetic (|value| <= 1e-12).
bool isZero(double value);
} // namespace Money
