#include "activemask.h"

#include <QDebug>

QString ActiveMask::text = QStringLiteral("3");

// A mask that is not a whole number selects nothing: better an empty configuration that
// starts the installer than one the operator did not ask for.
qlonglong ActiveMask::value()
{
    bool ok = false;
    const qlonglong mask = text.trimmed().toLongLong(&ok);
    if (!ok)
        qWarning() << "active mask is not a whole number:" << text;
    return ok ? mask : 0;
}
