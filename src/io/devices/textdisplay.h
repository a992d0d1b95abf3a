#pragma once

#include "core/object.h"

class Port;
class QTextCodec;

/// A customer-facing character display on a byte stream (a pole display at the till).
/// Turns "show this text on that line" and "clear" into the display's control bytes,
/// encodes the text in the display's character set (code page 852 by default) and writes
/// everything through its inner port, which configuration binds to a real port with
/// "Port::setAgentCode". Keeps no picture of what the display shows: every call writes at
/// once. Lives in the GUI thread with its inner port.
class TextDisplay : public Object
{
    Q_OBJECT
    Q_PROPERTY(int textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)
    /// Stored for configuration and views; lines are not checked against it.
    Q_PROPERTY(int textHeight READ textHeight WRITE setTextHeight NOTIFY textHeightChanged)
    Q_PROPERTY(QString textEncoding READ textEncoding WRITE setTextEncoding NOTIFY textEncodingChanged)

public:
    Q_INVOKABLE explicit TextDisplay(QObject *parent = nullptr);

    int textWidth() const { return m_textWidth; }
    int textHeight() const { return m_textHeight; }
    QString textEncoding() const { return m_textEncoding; }
    /// The inner port, also reachable under the alias "Port".
    Port *port() const { return m_port; }

    static constexpr char kClear = 0x0C;
    static constexpr char kHome = 0x0B;
    static constexpr char kNextLine = 0x0A;

signals:
    void textWidthChanged(int textWidth);
    void textHeightChanged(int textHeight);
    void textEncodingChanged(QString textEncoding);

public slots:
    /// Writes `text` from the start of `line` (0 is the top line), padded with spaces to a
    /// whole number of display lines; a longer text runs on into the next lines.
    virtual void displayText(const QString &text, int line = 0);
    virtual void clearDisplay();
    /// Looks the codec up again by `textEncoding`.
    void loadTextCodec();
    void setTextWidth(int textWidth);
    void setTextHeight(int textHeight);
    void setTextEncoding(QString textEncoding);

private:
    void reportUnknownEncoding() const;

    int m_textWidth = 20;
    int m_textHeight = 2;
    QString m_textEncoding = QStringLiteral("IBM852");
    QTextCodec *m_codec = nullptr;
    Port *m_port = nullptr;
};
