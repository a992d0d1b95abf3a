#include "pos/partners/subject.h"

Subject::Subject()
{
    table = QStringLiteral("subject");
}

Subject::~Subject() = default;
