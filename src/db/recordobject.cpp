#include "db/recordobject.h"

RecordObject::RecordObject(QObject *parent)
    : Object(parent)
{
}

RecordObject::~RecordObject() = default;
