#include "fiscal/drivers/customp.h"

CustomP::CustomP(QObject *parent)
    : QObject(parent)
{
}
