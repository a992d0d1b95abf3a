/*
 * Composes a number, a word and two colours into one line, stores it and sends it through write
 * whenever it changes; a timer resends the stored line. Without feedback the sent line is at once
 * taken as shown. With feedback that is left to the panel's answers, which read collects in a
 * buffer until a line feed completes them.
 */
#include "io/devices/pidisplay.h"

#include <QDebug>
#include <QTimerEvent>

PiDisplay::PiDisplay(QObject *parent)
    : Object(parent)
{
    // A caller can connect to `sent` only after construction, so this first STOP line needs a
    // later repaint to reach a panel; calling setStop again would not send it, the text being
    // unchanged.
    setCols(8);
    setStop();
}

// 5 with "AB" gives " 5 " and " AB "; 42 gives "42 ". A number such as 1234 keeps all its digits
// and moves the word one place on.
QString PiDisplay::compose(int number, const QString &text, const QString &fontColor, const QString &backColor)
{
    QString field;
    if (number < 0)
        field = QStringLiteral("*");
    else if (number > 0)
        field = QString::number(number);
    // Centred by turns, the odd space going to the end of the number and to the front of
    // the word, as the panel firmware lays its fields out.
    for (bool atEnd = true; field.size() < 3; atEnd = !atEnd)
        field = atEnd ? field + QLatin1Char(' ') : QLatin1Char(' ') + field;
    QString word = text;
    for (bool atFront = true; word.size() < 4; atFront = !atFront)
        word = atFront ? QLatin1Char(' ') + word : word + QLatin1Char(' ');
    return field + word + fontColor + backColor;
}

void PiDisplay::setText(int number, QString text, QString fontColor, QString backColor)
{
    m_intValue = number;
    // Announced before the composed line is compared with the stored one, so stop() or go() comes
    // even when the text turns out unchanged and nothing is sent.
    if (text.contains(QLatin1String("STOP"), Qt::CaseInsensitive))
        emit stop();
    else if (number > 0)
        emit go();
    setText(compose(number, text, fontColor, backColor));
}

void PiDisplay::setText(QString text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged(text);
    repaint();
    // No answer is expected, so what was sent counts as shown.
    if (!m_feedback)
        setTextOn(text);
}

void PiDisplay::setIntValue(int value)
{
    setText(value, QString(), QStringLiteral("#FFF"), QStringLiteral("#000"));
}

void PiDisplay::setStop()
{
    setText(-1, QStringLiteral("STOP"), QStringLiteral("#F00"), QStringLiteral("#000"));
}

void PiDisplay::repaint()
{
    write(m_text.toUtf8());
}

void PiDisplay::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        repaint();
    else
        Object::timerEvent(event);
}

void PiDisplay::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    // The period of a timer from startTimer is fixed, so a new interval means killing it and
    // starting another; 0 or less starts none.
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (ms > 0) {
        m_timerId = startTimer(ms);
        if (!m_timerId) {
            qCritical() << objectName() << " ne moze se pokrenuti tajmer";
            return;
        }
        qDebug() << objectName() << " Postavlen interval" << ms;
    }
    m_interval = ms;
    emit intervalChanged(ms);
}

void PiDisplay::setCols(int cols)
{
    if (m_cols == cols)
        return;
    m_cols = cols;
    emit colsChanged(cols);
    // A negative count is stored as given but blanks to an empty line.
    setText(QString(qMax(0, cols), QLatin1Char(' ')));
}

void PiDisplay::setRows(int rows)
{
    if (m_rows == rows)
        return;
    m_rows = rows;
    emit rowsChanged(rows);
}

void PiDisplay::setTextOn(QString textOn)
{
    if (m_textOn == textOn)
        return;
    m_textOn = textOn;
    emit textOnChanged(textOn);
}

void PiDisplay::setFeedback(bool feedback)
{
    if (m_feedback == feedback)
        return;
    m_feedback = feedback;
    emit feedbackChanged(feedback);
}

void PiDisplay::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

qint64 PiDisplay::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void PiDisplay::setReceiveLimit(int receiveLimit)
{
    if (m_receiveLimit.setLimit(receiveLimit))
        emit receiveLimitChanged(m_receiveLimit.limit());
}

// A panel that never ends its line must not grow the buffer without end: an over-long line
// is dropped up to its line feed and never shown.
void PiDisplay::read(const QByteArray &data)
{
    emit received(data);
    QByteArray rest = data;
    // Still inside an over-long line: everything up to and including its line feed is skipped, and
    // the bytes behind it start a new line.
    if (m_receiveLimit.dropping()) {
        const int end = rest.indexOf('\n');
        if (end < 0)
            return;
        rest.remove(0, end + 1);
        m_receiveLimit.restart();
    }
    if (!rest.contains('\n')) {
        if (m_receiveLimit.admit(m_buffer, rest.size()) == ReceiveLimit::Take)
            m_buffer.append(rest);
        else
            qWarning() << objectName() << "Predugacka linija, odbacena" << m_receiveLimit.limit();
        return;
    }
    m_buffer.append(rest);
    QList<QByteArray> lines = m_buffer.split('\n');
    // After a final line feed split leaves an empty last piece, which is removed. Otherwise the
    // last piece is an unfinished line and waits in the buffer: A, LF, B, LF, C shows B and keeps
    // C.
    if (m_buffer.endsWith('\n')) {
        lines.removeLast();
        m_buffer.clear();
    } else {
        m_buffer = lines.takeLast();
    }
    // At least one line feed was found, so the list is not empty here. Earlier lines are already
    // outdated and are skipped.
    QByteArray shown = lines.last();
    const int nul = shown.indexOf('\0');
    if (nul >= 0)
        shown.truncate(nul);
    setTextOn(QString::fromUtf8(shown));
}
