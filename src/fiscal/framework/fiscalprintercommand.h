#pragma once

#include <QByteArray>
#include <QString>

/// One command a fiscal printer driver builds, sends and matches with its answer.
struct FiscalPrinterCommand {
    QString name;
    quint16 timeout = 1000;
    quint16 retry = 5;
    int code = 0;
    QByteArray data;
    QByteArray response;
};
