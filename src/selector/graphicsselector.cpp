#include "selector/graphicsselector.h"

GraphicsSelector::GraphicsSelector(QWidget *parent)
    : QGraphicsView(parent)
{
}
