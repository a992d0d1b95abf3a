#include "access/control/access.h"

Access::Access()
{
    table = QStringLiteral("access");
}

Access::~Access() = default;
