#include "io/devices/textdisplay.h"

#include "io/port.h"
#include "io/textfallback.h"

#include <QDebug>
#include <QTextCodec>

TextDisplay::TextDisplay(QObject *parent)
    : Object(parent)
    , m_port(new Port(this))
{
    is(QStringLiteral("Port"), m_port);
    // The inner port carries the display's name, so its log lines and the port monitor
    // name the display.
    connect(this, &QObject::objectNameChanged, m_port, &QObject::setObjectName);
}

void TextDisplay::displayText(const QString &text, int line)
{
    QByteArray block(1, kHome);
    if (line > 0)
        block.append(line, kNextLine);
    loadTextCodec();
    if (!m_codec)
        reportUnknownEncoding();
    // What the display's table lacks goes in its stand-in (a character kept as its low byte
    // could be a control byte: 0x0C clears the display), before the padding, as a stand-in
    // may be longer than the letter.
    QString padded = TextFallback::fitTo(m_codec, text);
    if (m_textWidth > 0) {
        const int rest = padded.size() % m_textWidth;
        if (rest != 0)
            padded.append(QString(m_textWidth - rest, QLatin1Char(' ')));
    }
    block.append(TextFallback::encode(m_codec, padded));
    m_port->write(block);
}

void TextDisplay::clearDisplay()
{
    m_port->write(QByteArray(1, kClear));
}

void TextDisplay::loadTextCodec()
{
    m_codec = QTextCodec::codecForName(m_textEncoding.toUtf8());
    if (!m_codec)
        reportUnknownEncoding();
}

void TextDisplay::reportUnknownEncoding() const
{
    qCritical() << objectName() << "Nije prepoznat textEncoding " << m_textEncoding << ", Odabrati jedan od: "
                << QTextCodec::availableCodecs();
}

void TextDisplay::setTextWidth(int textWidth)
{
    if (m_textWidth == textWidth)
        return;
    m_textWidth = textWidth;
    emit textWidthChanged(textWidth);
}

void TextDisplay::setTextHeight(int textHeight)
{
    if (m_textHeight == textHeight)
        return;
    m_textHeight = textHeight;
    emit textHeightChanged(textHeight);
}

void TextDisplay::setTextEncoding(QString textEncoding)
{
    if (m_textEncoding == textEncoding)
        return;
    m_textEncoding = textEncoding;
    emit textEncodingChanged(textEncoding);
}
