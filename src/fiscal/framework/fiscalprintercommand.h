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
    /// The command that closes (and so prints) the fiscal receipt it belongs to: once it has
    /// gone out the printer may have printed the receipt, whatever becomes of its answer.
    bool closes = false;
};
