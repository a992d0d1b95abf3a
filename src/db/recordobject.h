#pragma once

#include "core/object.h"
#include "db/record.h"

/// A configurable component that is at the same time a table row: the `Object` part
/// gives it a path, an id and error reporting, the `Record` part the row's values and
/// persistence. Adds nothing of its own (no meta-object either), so names both parts
/// have (`id`, `setId`, `lastError`) are called through the part meant. Lives on its
/// parent's thread.
class RecordObject : public Object, public Record
{
public:
    explicit RecordObject(QObject *parent = nullptr);
    ~RecordObject() override;
};
