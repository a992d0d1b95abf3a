#include "fiscal/drivers/tremolfp05.h"

TremolFP05::TremolFP05(QObject *parent)
    : Tremol(parent)
{
    setTextSize(38);
    setItemSize(20);
    setCheckItemPrice(1);
    // This model prints without the start-up queries.
    QMutexLocker lock(&mutex);
    pendingInfo = 0;
}
