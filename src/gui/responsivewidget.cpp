/*
 * Each instance enters the shared list on construction and leaves it on destruction.
 */
#include "responsivewidget.h"

QList<ResponsiveWidget *> ResponsiveWidget::list;
bool ResponsiveWidget::isResponsive = false;

ResponsiveWidget::ResponsiveWidget()
{
    list.append(this);
}

ResponsiveWidget::~ResponsiveWidget()
{
    list.removeOne(this);
}
