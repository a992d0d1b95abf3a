#include "fiscal/drivers/customs.h"

CustomS::CustomS(QObject *parent)
    : QObject(parent)
{
}
