#include "trade/partners/subjectinserter.h"

SubjectInserter *SubjectInserter::one = nullptr;

SubjectInserter::SubjectInserter()
{
    if (!one)
        one = this;
}

SubjectInserter::~SubjectInserter()
{
    if (one == this)
        one = nullptr;
}
