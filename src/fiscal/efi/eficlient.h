#pragma once

#include "fiscal/efi/corvalenfiscalizer.h"
#include "net/canonicalxmlwriter.h"
#include "net/domdocument.h"

#include <QDomElement>

/// The e-fiscal fiscaliser that registers documents with the tax service itself: builds
/// the SOAP request (invoice, cash deposit or withdrawal, cash register), signs the request
/// element with an enveloped XML signature made with the company's certificate, posts it
/// over verified HTTPS and reads the service's code from the reply. One request at a time;
/// the fiscaliser refuses a second fiscalisation while one waits. GUI thread.
///
/// The request is written as it is built in the canonical form its signature digests, so
/// it is neither walked again to be signed nor serialised again to be sent: the bytes
/// posted are the canonical request inside the envelope.
class EFIClient : public CorvalenFiscalizer
{
    Q_OBJECT
    /// The operator code sent on every invoice.
    Q_PROPERTY(QString operatorCode MEMBER operatorCode)
    /// The cash register's internal id, sent when the register is registered.
    Q_PROPERTY(QString tcrIntId MEMBER tcrIntId)
    Q_PROPERTY(QString maintainerCode MEMBER maintainerCode)
    Q_PROPERTY(QString companyName MEMBER companyName)
    /// The tax service's schema namespace, "xmlns" of every request.
    Q_PROPERTY(QString schemaNamespace MEMBER schemaNamespace)
    /// The longest wait for the service's answer, milliseconds.
    Q_PROPERTY(int requestTimeout MEMBER requestTimeout)

public:
    Q_INVOKABLE explicit EFIClient(QObject *parent = nullptr);

    /// One tax group of an invoice: its lines' sums at four decimals.
    struct JoinedTax
    {
        int numOfItems = 0;
        qint64 priceBefVat = 0; // ten-thousandths
        qint64 vatAmt = 0; // ten-thousandths
        QString vatRate;
        QString exemptFromVat;
    };

    /// Rounds an amount in ten-thousandths to cents, halves towards +infinity.
    static qint64 roundToCents(qint64 tenThousandths);

    QString tcrIntId;
    QString operatorCode = QStringLiteral("ab123ab123");
    QString companyName;
    QString maintainerCode;
    bool simplifiedInv = false;
    bool issuerInVat = true;
    QString sendDateTime;
    QString subseqDelivType;
    QString changeDateTime;
    QString invNum;
    QString iic;
    QString fiscalCode;
    QString requestUuid;
    QString schemaNamespace = QStringLiteral("https://efi.tax.gov.me/fs/schema");
    int requestTimeout = 30000;
    /// The canonical SignedInfo of the last signed request: the bytes its signature value signs.
    QByteArray signedInfo;
    /// The request as posted, read back by `requestElement`: the document, its
    /// "env:Envelope" (null without one) and the request element. The request itself is
    /// written straight into its canonical form; these are for looking into it.
    DomDocument requestDocument;
    QDomElement envelope;
    QDomElement request;
    DomDocument responseDocument;
    QDomElement response;

public slots:
    void startDocument();
    void createRequest(QString name);
    void appendHeader(QDateTime time, QString subsequent);
    QString guuid();
    void tcrRequest();
    void transactionRequest(QString operation, double amount, QDateTime time, QString subsequent);
    void invoiceRequest(Document *inv);
    void envelopeDocument();
    void skipEnvelope();
    /// The canonical text of the request as it stands: without the signature until
    /// `signRequest`, with it after.
    QByteArray canonicalRequest() const;
    /// The bytes posted to the service: the XML declaration and the request, inside the
    /// SOAP envelope after `envelopeDocument` (until `skipEnvelope` or the next request).
    QByteArray requestBody() const;
    /// The request read back into `requestDocument` (with `envelope` and `request`), for
    /// looking into it; each call reads the request as it then stands.
    QDomElement requestElement();

    bool isValid();
    /// The signer's raw RSA-SHA256 signature of `message`; empty without a signer.
    QByteArray signMessage(QByteArray message);
    QString publicCertificateByte64();
    void signRequest();
    void sendRequest();
    QString registerTCR();
    QString registerDeposit(double amount, QDateTime time, QString subsequent);
    QString registerWithdraw(double amount, QDateTime time, QString subsequent);
    QString registerInvoice(Document *invoice);
    void fiscalizeDocumentJob(Document *d) override;

private:
    /// False, with the reason as last error, when the signer cannot sign a request.
    bool signerReady();
    QString sendAndRead(const QString &responseName);
    void readResponse(const QByteArray &body, bool networkFailed);
    QString registerCash(const QString &operation, double amount, const QDateTime &time, const QString &subsequent);
    void writeSignedInfo(CanonicalXmlWriter &xml, const QByteArray &digest, bool declareNamespace) const;

    // The request element, left open until it is signed.
    CanonicalXmlWriter m_request;
    QByteArray m_requestName; // the writer keeps the tag by reference
    QByteArray m_signedRequest;
    bool m_enveloped = false;
};
