#pragma once

#include <QObject>

/// A member of the older CUSTOM printer family kept for the printers that may need one;
/// it has no behaviour yet.
class CustomS : public QObject
{
    Q_OBJECT

public:
    explicit CustomS(QObject *parent = nullptr);
};
