#include "fiscal/drivers/fp550.h"

FP550::FP550(QObject *parent)
    : Datecs(parent)
{
    setItemSize(24);
    setItemCount(65023);
}
