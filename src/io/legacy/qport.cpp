#include "io/legacy/qport.h"

QPort::QPort()
    : QThread(nullptr)
{
}
