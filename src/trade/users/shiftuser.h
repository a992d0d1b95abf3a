#pragma once

#include "db/record.h"

class QDebug;

/// One row of table `shift_user`: a user working in a shift. Held by the shift's
/// `ShiftUserModel`; GUI thread.
class ShiftUser : public Record
{
public:
    ShiftUser();

    int userId() const;
};

QDebug operator<<(QDebug debug, const ShiftUser &shiftUser);
