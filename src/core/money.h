#pragma once

#include <QString>

/// Rounding of money, quantities and percents. The program's own rule is `round` (whole cents
/// through `nearest` and `cents`): every figure of a document line, a discount, a payment or an
/// installment plan goes through it, so that the same value rounds the same way wherever it is
/// computed. The peers of the fiscal link were each built against a rule of their own, and a
/// receipt must reach them as it always has: the printers' command data take `halfUp` units,
/// the driver's sale line (`FPSale`) `halfUp32` cents, the e-fiscal invoice `fixedUnits` and
/// `centsOfTenThousandths`. New code rounds through one of these.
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
/// floor(`value` + 0.5) as a whole number, halves going up: the printers' command data (HCP,
/// TM-T81F) count their cents and thousandths so. Kept apart from `nearest`, whose arithmetic
/// gives another answer far below zero (-(2^52 + 1) stays itself there, here it becomes -2^52).
qint64 halfUp(double value);
/// floor(`value` + 0.5) taken as a signed 32-bit number: the driver's sale line counts its
/// cents so, which holds its amounts within ±21,474,836.47 (outside, the value is undefined).
qint32 halfUp32(double value);
/// Whole units of 10^-`decimals` of the amount the text `fixed(value, decimals)` writes: the
/// e-fiscal service adds up the very texts it signs, so its sums are kept in these units.
qint64 fixedUnits(double value, int decimals);
/// Whole cents of a sum in ten-thousandths, an exact half going up also below zero (-50 gives
/// 0, -150 gives -1): the e-fiscal invoice totals, taken exactly, with no binary noise.
qint64 centsOfTenThousandths(qint64 tenThousandths);
/// Neither NaN nor an infinity.
bool isFinite(double value);
/// Zero but for the noise of binary arithmetic (|value| <= 1e-12).
bool isZero(double value);
} // namespace Money
