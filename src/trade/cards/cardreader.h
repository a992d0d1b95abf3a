#pragma once

#include "io/commanddevice.h"
#include "trade/cards/card.h"
#include "trade/partners/subject.h"

#include <QDateTime>
#include <QMap>

class Port;
class QTimer;

/// Base of every card reader. A concrete reader decodes what its device sends into a
/// card code and hands it to `checkCode`; the base finds the card of that code and the
/// reader's `type` in the card model, or adds a new one at its top, and keeps the cards
/// seen within the last `retention` ms in range: `cardIn` once when a card comes in range,
/// `cardOut` once when it leaves, and the holder's `subjectIn` and `subjectOut` while the
/// card is valid. Nothing is ever written to the database.
///
/// Installations wire `cardIn` to an access point and its verdict back to `onSuccess` and
/// `onFailure`, which concrete readers turn into device feedback. Signals are emitted
/// directly, so a verdict may arrive before `checkCard` returns.
///
/// Owns its command and an inner port (alias "Port"), whose received bytes, up to the
/// first zero byte, count as one code. Cards belong to the card model; the reader observes
/// every card it has held in range, so none is freed under it. Lives and works on the GUI
/// thread; the range timer fires there.
class CardReader : public CommandDevice
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(int inRange READ inRange NOTIFY inRangeChanged)
    Q_PROPERTY(int retention READ retention WRITE setRetention NOTIFY retentionChanged)

public:
    explicit CardReader(QObject *parent = nullptr);
    ~CardReader() override;

    QString type() const { return m_type; }
    int retention() const { return m_retention; }
    int inRange() const { return m_range.size(); }
    Port *port() const { return m_port; }
    /// The device address of readers with addressed frames; no property sets it here.
    quint8 readerAddress() const { return m_readerAddress; }

    /// Puts `card` in range, or refreshes its last sighting when it is in range already.
    void checkCard(Card *card);
    /// Lets every card whose last sighting is `retention` ms old or older leave, and
    /// schedules the next pass for the earliest of those that stay.
    void updateList();

signals:
    void codeDetected(const QString &code);
    void typeChanged(const QString &type);
    void cardIn(Card *card);
    void cardOut(Card *card);
    void subjectIn(Subject *subject);
    void subjectOut(Subject *subject);
    void inRangeChanged(int inRange);
    void retentionChanged(int retention);
    void success();
    void failure();

public slots:
    void setType(const QString &type);
    void checkCode(const QString &code);
    /// Applies from the next expiry pass.
    void setRetention(int retention);
    virtual void onSuccess();
    virtual void onFailure();

protected:
    /// The bytes up to the first zero byte, as UTF-8: the text of a code a device sent.
    static QString codeText(const QByteArray &bytes);

    QString m_type = QStringLiteral("barcode");
    quint8 m_readerAddress = 0;

private:
    void leave(Card *card);

    int m_retention = 2000;
    QMap<Card *, QDateTime> m_range;
    QTimer *m_rangeTimer = nullptr;
    Port *m_port = nullptr;
};
