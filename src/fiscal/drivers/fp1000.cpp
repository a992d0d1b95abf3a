#include "fiscal/drivers/fp1000.h"

FP1000::FP1000(QObject *parent)
    : Datecs(parent)
{
    setPrintBarCode(1);
    setTextSize(46);
    setItemSize(32);
    setItemCount(11350);
}
