#include "mylocale.h"

MyLocale::MyLocale()
    : QLocale(QLocale::Serbian, QLocale::Montenegro)
{
}

int MyProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == QStyle::PM_SmallIconSize)
        return 32;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QString dateFormat(QLocale::FormatType)
{
    return QStringLiteral("yyyy-MM-dd");
}

QString dateTimeFormat(QLocale::FormatType)
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString timeFormat(QLocale::FormatType)
{
    return QStringLiteral("HH:mm:ss");
}
