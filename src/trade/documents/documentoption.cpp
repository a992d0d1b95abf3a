/*
 * Names the record's table and defines a change test, not an ordering: a > b and b > a give the
 * same answer.
 */
#include "trade/documents/documentoption.h"

DocumentOption::DocumentOption()
{
    table = QStringLiteral("document_option");
}

DocumentOption::~DocumentOption() = default;

bool operator>(const DocumentOption &a, const DocumentOption &b)
{
    if (a.id() != b.id())
        return false;
    const QString type = QStringLiteral("document_type_id");
    return a.version() != b.version() || a.name() != b.name() || a.value(type).toInt() != b.value(type).toInt();
}
