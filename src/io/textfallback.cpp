#include "io/textfallback.h"

#include "io/cp852textcodec.h"

#include <QHash>
#include <QTextCodec>
#include <QVector>

namespace {
// Serbian Cyrillic, U+0400 to U+045F, in the Latin alphabet the same texts are written in.
const QHash<char32_t, QString> &serbianLatin()
{
    static const QHash<char32_t, QString> map = [] {
        const char *pairs[][2] = {
            { "А", "A" }, { "Б", "B" },  { "В", "V" }, { "Г", "G" }, { "Д", "D" },  { "Ђ", "Đ" },
            { "Е", "E" }, { "Ж", "Ž" },  { "З", "Z" }, { "И", "I" }, { "Ј", "J" },  { "К", "K" },
            { "Л", "L" }, { "Љ", "Lj" }, { "М", "M" }, { "Н", "N" }, { "Њ", "Nj" }, { "О", "O" },
            { "П", "P" }, { "Р", "R" },  { "С", "S" }, { "Т", "T" }, { "Ћ", "Ć" },  { "У", "U" },
            { "Ф", "F" }, { "Х", "H" },  { "Ц", "C" }, { "Ч", "Č" }, { "Џ", "Dž" }, { "Ш", "Š" },
        };
        QHash<char32_t, QString> out;
        for (const auto &pair : pairs) {
            const QString upper = QString::fromUtf8(pair[0]);
            const QString latin = QString::fromUtf8(pair[1]);
            out.insert(upper.at(0).unicode(), latin);
            out.insert(upper.toLower().at(0).unicode(), latin.toLower());
        }
        return out;
    }();
    return map;
}
} // namespace

QString TextFallback::standIn(char32_t c, bool nextIsUpper)
{
    switch (c) {
    case 0x2018: // ‘
    case 0x2019: // ’
    case 0x201A: // ‚
        return QStringLiteral("'");
    case 0x201E: // „
    case 0x201C: // “
    case 0x201D: // ”
    case 0x00AB: // «
    case 0x00BB: // »
        return QStringLiteral("\"");
    case 0x2013: // –
    case 0x2014: // —
        return QStringLiteral("-");
    case 0x2026: // …
        return QStringLiteral("...");
    case 0x20AC: // €
        return QStringLiteral("EUR");
    case 0x00A0: // no-break space
        return QStringLiteral(" ");
    default: break;
    }
    const auto latin = serbianLatin().constFind(c);
    if (latin == serbianLatin().constEnd())
        return QStringLiteral("?");
    // Љ, Њ and Џ are two Latin letters: both capitals inside a word in capitals.
    return nextIsUpper && latin->size() == 2 ? latin->toUpper() : *latin;
}

QString TextFallback::fit(const QString &text, const Table &table)
{
    const QVector<uint> points = text.normalized(QString::NormalizationForm_C).toUcs4();
    QString out;
    out.reserve(points.size());
    for (int i = 0; i < points.size(); ++i) {
        const char32_t c = points.at(i);
        if (table(c)) {
            out.append(QString::fromUcs4(&c, 1));
            continue;
        }
        const bool nextIsUpper = i + 1 < points.size() && QChar::isUpper(points.at(i + 1));
        for (const QChar letter : standIn(c, nextIsUpper))
            out.append(table(letter.unicode()) ? letter : QChar('?'));
    }
    return out;
}

TextFallback::Table TextFallback::tableOf(const QTextCodec *codec)
{
    // Asked by a round trip, as not every codec counts what it cannot encode.
    return [codec](char32_t c) {
        const QString one = QString::fromUcs4(&c, 1);
        return codec->toUnicode(codec->fromUnicode(one)) == one;
    };
}

QString TextFallback::fitTo(const QTextCodec *codec, const QString &text)
{
    if (!codec)
        return fit(text, [](char32_t c) { return !isControl(c); });
    // The program's code page 852 decodes as Latin-1, so a round trip would not tell what
    // it holds: it says so itself.
    if (dynamic_cast<const CP852TextCodec *>(codec))
        return fit(text, &CP852TextCodec::holds);
    const Table holds = tableOf(codec);
    return fit(text, [&holds](char32_t c) { return !isControl(c) && holds(c); });
}

QByteArray TextFallback::encode(const QTextCodec *codec, const QString &text)
{
    const QString fitted = fitTo(codec, text);
    return codec ? codec->fromUnicode(fitted) : fitted.toUtf8();
}
