#include "fiscal/drivers/dp55bih.h"

DP55BiH::DP55BiH(QObject *parent)
    : FP700BiH(parent)
{
    setTextSize(18);
}
