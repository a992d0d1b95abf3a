#pragma once

#include <QLocale>
#include <QProxyStyle>

/// Serbian as spoken in Montenegro.
class MyLocale : public QLocale
{
public:
    MyLocale();
};

/// The platform style with 32-pixel small icons (menus, item views) for touch screens.
class MyProxyStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

/// The system's fixed formats, whatever the locale.
QString dateFormat(QLocale::FormatType type = QLocale::LongFormat);
QString dateTimeFormat(QLocale::FormatType type = QLocale::LongFormat);
QString timeFormat(QLocale::FormatType type = QLocale::LongFormat);
