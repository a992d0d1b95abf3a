#pragma once

#include "core/object.h"

/// An empty configurable object, kept for configurations that name the class; it has no
/// behaviour of its own. Lives where its parent lives.
class Execute : public Object
{
    Q_OBJECT

public:
    explicit Execute(QObject *parent = nullptr);
};
