#pragma once

#include <QByteArray>
#include <QList>
#include <QSignalSpy>

/// The byte arrays a spied signal carried, in order: what a port delivered or sent.
inline QList<QByteArray> payloads(const QSignalSpy &spy)
{
    QList<QByteArray> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toByteArray();
    return out;
}
