#pragma once

#include "db/record.h"

/// One passage recorded at a checkpoint (a row of table `access`): who passed, when,
/// through which card and areas, and whether it was granted. A passage recorded against
/// a document (a parking or presence document) belongs to that document's access rows.
/// Shared like every record; on one thread at a time.
class Access : public Record
{
public:
    Access();
    ~Access() override;
};
