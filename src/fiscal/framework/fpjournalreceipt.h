#pragma once

#include <QStringList>

/// A fiscal receipt as the printer's electronic journal holds it: the number the printer
/// gave it, its total and its lines as printed.
struct FPJournalReceipt
{
    int number = 0;
    double total = 0;
    QStringList lines;
};
