#include "fiscal/drivers/daisy.h"

Daisy::Daisy(QObject *parent)
    : FP550(parent)
{
}
