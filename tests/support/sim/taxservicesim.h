#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

/// Plays the tax service's e-fiscal SOAP endpoint on loopback HTTPS for tests of the
/// e-fiscal client. Its certificate is made for 127.0.0.1; `trustCertificate` adds it to
/// the process's trusted certificates. Every POST is kept and checked as the real service
/// checks it: the enveloped XML signature through the `xmlsec1` program against the test
/// signing certificate, and for an invoice the issuer code and its signature over the
/// issuer-code line rebuilt from the invoice, and a send time near the clock. A request
/// that passes gets the response with a fresh code; one that fails, a SOAP fault. Faults
/// of every kind can be scripted. Lives in the test's thread; never blocks it, except
/// while `xmlsec1` runs.
class TaxServiceSim : public QTcpServer
{
    Q_OBJECT

public:
    enum Mode {
        Answer, // checks and answers
        Fault, // HTTP 500 with a SOAP fault
        FaultNoString, // HTTP 500 with a fault without faultstring
        Unauthorized, // HTTP 401, empty body
        NotXml, // 200 with a body that is not XML
        NoEnvelopeHeader, // the body is the envelope's first child
        Dtd, // a reply carrying a DTD with an entity
        Huge, // a reply over 1 MiB
        WrongUuid, // the response names another request
        PrefixedResponse, // the response element carries a prefix
        Delay, // never answers
        Drop, // closes the connection without answer
        Untrusted, // presents a certificate nobody trusts
    };

    struct Received
    {
        QByteArray body;
        QByteArray contentType;
        /// What the checks found wrong; empty when the request passed.
        QStringList problems;
    };

    explicit TaxServiceSim(QObject *parent = nullptr);

    bool start();
    /// "https://127.0.0.1:<port>/fs-v1".
    QString url() const;
    /// Adds the service's certificate to the trusted certificates of the process.
    static void trustCertificate();

    void setMode(Mode mode) { m_mode = mode; }
    /// The checking program; "xmlsec1" on the path by default.
    void setXmlsecProgram(const QString &program) { m_xmlsec = program; }

    QList<Received> requests() const { return m_requests; }
    /// The code of the last accepted request.
    QString lastCode() const { return m_lastCode; }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadable(QSslSocket *socket);
    QStringList check(const QByteArray &body, QString *requestName, QString *uuid);
    QStringList verifySignature(const QByteArray &body, const QString &requestName);
    void answer(QSslSocket *socket, int status, const QByteArray &body);

    Mode m_mode = Answer;
    QString m_xmlsec = QStringLiteral("xmlsec1");
    QHash<QSslSocket *, QByteArray> m_pending;
    QList<Received> m_requests;
    QString m_lastCode;
};
