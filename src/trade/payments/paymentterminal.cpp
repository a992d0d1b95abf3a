/*
 * Ties the record to its table and gives it a log form and a test for changed content.
 */
#include "paymentterminal.h"

#include <QDebug>

PaymentTerminal::PaymentTerminal()
{
    table = QStringLiteral("payment_terminal");
}

PaymentTerminal::~PaymentTerminal() = default;

QDebug operator<<(QDebug debug, const PaymentTerminal &terminal)
{
    // Restores the caller's spacing settings, which nospace() changes, when the function returns.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Platni terminal: " << terminal.id() << " - " << terminal.name();
    return debug;
}

bool operator>(const PaymentTerminal &a, const PaymentTerminal &b)
{
    // Not an ordering: versions 3 and 4 of one id give true both ways round, and different ids
    // give false both ways, so it cannot serve for sorting.
    if (a.id() != b.id())
        return false;
    return a.version() != b.version() || a.value(QStringLiteral("name")) != b.value(QStringLiteral("name"))
           || a.value(QStringLiteral("subject_id")) != b.value(QStringLiteral("subject_id"));
}
