#pragma once

#include <QString>

#include <functional>

class QTextCodec;

/// The one table of what a device's character table lacks, shared by every codec and
/// printer driver that writes text: Serbian Cyrillic in Serbian Latin, typographic quotes,
/// dashes and the ellipsis in ASCII, "€" as "EUR", a no-break space as a space, and "?"
/// for anything else. A character the device lacks must never reach it as its low byte:
/// on a printer or display a byte below 0x20 is a command. Pure functions; any thread.
namespace TextFallback {

/// Whether the device's table holds a code point.
using Table = std::function<bool(char32_t)>;

/// What stands for `c` when the table lacks it, before the table is asked about the
/// stand-in's own letters; "?" when nothing does. `nextIsUpper` picks "LJ" over "Lj" for
/// the Cyrillic digraph letters inside a word written in capitals.
QString standIn(char32_t c, bool nextIsUpper = false);

/// `text` written with what `table` holds: composed first (a letter and its combining
/// caron become one letter), then every code point the table lacks replaced by its stand-in,
/// and a stand-in letter the table lacks as well by "?". ASCII control characters are
/// code points like any other: a table that does not claim them gets "?" for each.
QString fit(const QString &text, const Table &table);

/// Whether `c` is an ASCII control character (0x00 to 0x1F and 0x7F).
inline bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

/// The characters `codec` holds: those it gives back unchanged after encoding them.
Table tableOf(const QTextCodec *codec);

/// `text` fitted to what `codec` can encode, control characters as "?"; without a codec,
/// to UTF-8. For a device that lays text out by its length (a display's lines), as the
/// stand-ins may be longer than what they stand for ("€" is "EUR").
QString fitTo(const QTextCodec *codec, const QString &text);

/// `text` in `codec`'s bytes, fitted first (`fitTo`). Without a codec, UTF-8.
QByteArray encode(const QTextCodec *codec, const QString &text);

} // namespace TextFallback
