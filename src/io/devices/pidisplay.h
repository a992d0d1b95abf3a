#pragma once

#include "core/object.h"
#include "io/portinterface.h"
#include "io/receivelimit.h"

#include <QByteArray>

/// A large number-and-word panel at a car park or gate: one number (free places) and a
/// short word (STOP) in a font colour on a background colour, composed into one text line
/// that is sent on every change and, with an `interval`, again and again. The panel's
/// answer lines tell what it really shows (`textOn`). Bytes leave through `sent` and come
/// back through `read`, so configuration can put it on any port. An answer line longer than
/// `receiveLimit` bytes is dropped whole, with one warning. GUI thread.
class PiDisplay : public Object, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged)
    /// Setting it blanks the line to that many spaces.
    Q_PROPERTY(int cols READ cols WRITE setCols NOTIFY colsChanged)
    /// The composed line sent to the panel.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// What the panel is known to show.
    Q_PROPERTY(QString textOn READ textOn WRITE setTextOn NOTIFY textOnChanged)
    /// True: `textOn` is learnt only from the panel's answers.
    Q_PROPERTY(bool feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)
    /// The number of the last composed picture; writing it composes that number.
    Q_PROPERTY(int intValue READ intValue WRITE setIntValue)
    /// Resend period in ms; 0 sends only on change.
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit PiDisplay(QObject *parent = nullptr);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    QString text() const { return m_text; }
    QString textOn() const { return m_textOn; }
    bool feedback() const { return m_feedback; }
    int intValue() const { return m_intValue; }
    int interval() const { return m_interval; }
    bool connected() const { return m_connected; }

    /// The panel line for a number and a word: a 3-character number field ("*" for a
    /// negative number, nothing for 0), a 4-character word field, both centred and never
    /// cut, then the two colours.
    static QString compose(int number, const QString &text, const QString &fontColor, const QString &backColor);

    /// The default of `receiveLimit`, far above any answer line of a panel.
    static constexpr int kReceiveLimit = 4096;
    int receiveLimit() const { return m_receiveLimit.limit(); }

signals:
    void receiveLimitChanged(int receiveLimit);
    void rowsChanged(int rows);
    void colsChanged(int cols);
    void textChanged(QString text);
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
    void intervalChanged(int interval);
    void textOnChanged(QString textOn);
    void feedbackChanged(bool feedback);
    void connectedChanged(bool connected);
    /// A picture with the word STOP was composed.
    void stop();
    /// A picture with a positive number and no STOP was composed.
    void go();

public slots:
    /// 0 or less restores the default.
    void setReceiveLimit(int receiveLimit);
    void setText(int number, QString text, QString fontColor = QStringLiteral("#FFF"),
                 QString backColor = QStringLiteral("#000"));
    void setText(QString text);
    void setIntValue(int value);
    void setStop();
    /// Sends the current line again.
    void repaint();
    void setInterval(int ms);
    void setCols(int cols);
    void setRows(int rows);
    void setTextOn(QString textOn);
    void setFeedback(bool feedback);
    void setConnected(bool connected);
    qint64 write(const QByteArray &data) override;
    /// The panel's answers: the last complete line is what it shows.
    void read(const QByteArray &data) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int m_rows = 1;
    int m_cols = 0;
    QString m_text;
    QString m_textOn;
    bool m_feedback = false;
    int m_intValue = -1;
    int m_interval = 0;
    bool m_connected = true;
    QByteArray m_buffer;
    ReceiveLimit m_receiveLimit {kReceiveLimit};
    int m_timerId = 0;
};
