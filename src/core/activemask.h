#pragma once

#include <QString>

/// The active mask given on the command line ("--active"): configuration rows, payment
/// types and other rows with an `active` column are used when it shares a bit with it.
/// Set once at start-up, before anything reads it.
struct ActiveMask
{
    /// The mask as given; "3" when none was.
    static QString text;
    /// The mask as a number; 0 (selecting nothing) when the text is not a whole number.
    static qlonglong value();
};
