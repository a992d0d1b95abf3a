#pragma once

#include <QTextCodec>

/// The text codec "IBM852" of customer displays and ticket printers. Encodes every
/// character of code page 852 to its position there and what the code page lacks through
/// `TextFallback` (Cyrillic in Latin letters, "€" as "EUR", "?" for the rest), so text never
/// becomes a control byte; decodes as Latin-1. Constructing it registers it with Qt's codec
/// registry; start-up makes one that lives for the whole run.
class CP852TextCodec : public QTextCodec
{
public:
    CP852TextCodec() = default;

    QByteArray name() const override;
    QList<QByteArray> aliases() const override;
    int mibEnum() const override;

    /// Whether code page 852 has a place for `c` (printable ASCII and its upper half; a
    /// no-break space is left to the stand-ins, as a plain space).
    static bool holds(char32_t c);

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override;
};
