#pragma once

#include "fiscal/framework/fiscalizer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>

class QNetworkAccessManager;
class QNetworkReply;

/// The Serbian fiscal device (SDC) as the installation's fiscaliser: reads the device's
/// status and tax rates, presents the secure element's PIN and posts one invoice request
/// per completed document, in JSON over HTTP below `url`. It only reports the outcome in
/// `lastError`; nothing of the device's answer is stored. Each request blocks its caller in
/// a local event loop for at most `requestTimeout`. Configured object; GUI thread.
class RSFiscalizer : public Fiscalizer
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY pinChanged)
    Q_PROPERTY(QString labels READ labels WRITE setLabels NOTIFY labelsChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY requestTimeoutChanged)

public:
    Q_INVOKABLE explicit RSFiscalizer(QObject *parent = nullptr);

    /// Base address of the device's interface; each path is appended unchanged.
    QString url() const { return m_url; }
    /// PIN of the secure element; a secret, never logged.
    QString pin() const { return m_pin; }
    /// "rate=label" pairs (separated by "," or ";") that pick the label of a tax rate the
    /// device's status gives no single label for.
    QString labels() const { return m_labels; }
    /// The longest wait for one answer, milliseconds; 0 waits without limit.
    int requestTimeout() const { return m_requestTimeout; }
    /// The device keeps the signed invoice; the document is left as it was.
    bool marksDocument() const override { return false; }

    /// The message of a device status or error code.
    static QString decodeError(const QString &code);

    /// The invoice request of `document`; empty with `error` set when a line has no label.
    QJsonObject invoiceRequest(Document *document, QString *error) const;
    /// The device's label for a line taxed at `percent`; empty when none decides.
    QString labelFor(double percent) const;

    QNetworkAccessManager *network;
    QDateTime attentionRequested;
    QDateTime attentionConfirmed;
    /// The last status object the device gave.
    QJsonObject status;
    bool pinVerified = false;
    bool statusReceived = false;

signals:
    void urlChanged();
    void pinChanged();
    void labelsChanged();
    void requestTimeoutChanged();

public slots:
    void fiscalize(Document *document) override;
    void deposit(double amount) override;
    void withdraw(double amount) override { deposit(amount); }
    void openDrawer() override;
    void sumReport(QDateTime start, QDateTime stop) override;
    void getAttention();
    void getStatus();
    void verifyPin();

    void setUrl(const QString &url);
    void setPin(const QString &pin);
    void setLabels(const QString &labels);
    void setRequestTimeout(int ms);

private:
    struct Answer
    {
        QByteArray body;
        /// Empty when the transfer succeeded with a 2xx status.
        QString error;
    };
    Answer get(const QString &path);
    Answer post(const QByteArray &body, const QString &path);
    Answer exchange(QNetworkReply *reply);

    QString m_url;
    QString m_pin;
    QString m_labels;
    int m_requestTimeout = 10000;
    /// The device's answer to the PIN it refused; the PIN is not sent again until it changes.
    QString m_pinRefused;
};
