#pragma once

#include <QString>

/// A text fit for one ";"-separated field of a printer command: ";" becomes "," and control
/// characters go, so outside text can neither add a field nor break a line.
inline QString fieldText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        out += c == ';' ? QChar(',') : c;
    }
    return out;
}
