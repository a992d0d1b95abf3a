#pragma once

#include "httptestserver.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

/// Plays a Serbian fiscal device (SDC) on loopback HTTP for tests of its client: the paths
/// "attention", "status", "pin" and "invoices" under `url()`. The status lists the tax
/// categories the test sets; "pin" answers the quoted device codes and locks the card
/// after `pinTries` wrong PINs; "invoices" checks the request's members, types, labels and
/// amounts and answers an invoice result, or HTTP 400 with "message" and the device's
/// code. A scripted `mode` replaces the next answers by a fault. Every request is kept.
class SdcDevice : public QObject
{
    Q_OBJECT

public:
    enum Mode { Normal, Stall, HangUp, HtmlError, EmptyOk, SecureElementLocked };

    struct Rate
    {
        QString category;
        int categoryType = 0;
        QString label;
        double rate = 0;
    };

    explicit SdcDevice(QObject *parent = nullptr);

    bool start();
    /// The base address, ending in a slash.
    QString url() const;

    /// The status's tax rates; by default Ђ 20 (VAT), Е 10 (VAT) and Г 0 (exempt).
    void setRates(const QList<Rate> &rates) { m_rates = rates; }
    /// The whole status body, replacing the one built from the rates; empty goes back.
    void setStatusBody(const QByteArray &body) { m_statusBody = body; }
    /// The whole PIN answer, replacing the checked one; empty goes back.
    void setPinBody(const QByteArray &body) { m_pinBody = body; }
    /// The whole invoice answer with its status, replacing the checked one; 0 goes back.
    void setInvoiceAnswer(int status, const QByteArray &body);
    void setPin(const QString &pin) { m_pin = pin; }
    void setCardPresent(bool present) { m_cardPresent = present; }
    void setMode(Mode mode) { m_mode = mode; }
    void unlock();

    /// Wrong PINs before the card locks.
    int pinTries = 3;
    bool locked() const { return m_wrongPins >= pinTries; }

    QList<HttpTestServer::Request> requests() const { return m_server.requests(); }
    /// Requests to `path` ("pin", "status", ...).
    QList<HttpTestServer::Request> requests(const QString &path) const;
    /// What the last invoice check found wrong, empty when it passed.
    QStringList problems;

private:
    HttpTestServer::Answer answer(const HttpTestServer::Request &request);
    HttpTestServer::Answer pinAnswer(const QByteArray &body);
    HttpTestServer::Answer invoiceAnswer(const QByteArray &body);
    QByteArray statusBody() const;

    HttpTestServer m_server;
    QList<Rate> m_rates;
    QByteArray m_statusBody;
    QByteArray m_pinBody;
    int m_invoiceStatus = 0;
    QByteArray m_invoiceBody;
    QString m_pin = QStringLiteral("1234");
    bool m_cardPresent = true;
    int m_wrongPins = 0;
    int m_invoices = 0;
    Mode m_mode = Normal;
};
