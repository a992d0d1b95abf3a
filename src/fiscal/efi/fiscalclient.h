#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>

/// An earlier, unfinished client of the tax service's SOAP interface: builds a cash-register
/// registration message with its header, envelope and a signature frame that holds no real
/// signature, and prepares the HTTP request without sending it. It keeps no key; its key
/// loaders only read the files. Nothing registers or creates it; its slots let a program
/// that makes one drive it by name. The registration codes, tax number and key paths are
/// settings without built-in values; the key password is a secret setting, never logged.
class FiscalClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY endpointChanged)
    Q_PROPERTY(QString schemaNamespace MEMBER schemaNamespace)
    Q_PROPERTY(QString issuerTin MEMBER issuerTin)
    Q_PROPERTY(QString businUnitCode MEMBER businUnitCode)
    Q_PROPERTY(QString maintainerCode MEMBER maintainerCode)
    Q_PROPERTY(QString softCode MEMBER softCode)
    Q_PROPERTY(QString pemFile MEMBER pemFile)
    Q_PROPERTY(QString p12File MEMBER p12File)
    Q_PROPERTY(QString keyPassword MEMBER keyPassword)

public:
    explicit FiscalClient(QObject *parent = nullptr);

    /// The service's address; no built-in host.
    QString endpoint() const { return m_endpoint; }

    QDomDocument *requestDocument = nullptr;
    QDomElement request;
    QString soapAction;
    QString schemaNamespace = QStringLiteral("https://efi.tax.gov.me/fs/schema");
    QString issuerTin;
    QString businUnitCode;
    QString maintainerCode;
    QString softCode;
    QString pemFile;
    QString p12File;
    QString keyPassword;

    ~FiscalClient() override;

signals:
    void endpointChanged(QString endpoint);

public slots:
    void registerTCR();
    QDomElement tcrRequest();
    void signRequest();
    QString c14n(QDomElement *element);
    void startDocument();
    void appendHeader(QString subsequent = QString());
    void setEndpoint(QString endpoint);
    void skipEnvelope();
    void envelopeDocument();
    void createRequest(QString name);
    void sendRequest();
    void loadPEMFile(QString file, QString password);
    void loadPEM(QByteArray data, QString password);
    void loadP12File(QString file, QString password);
    void loadP12(QByteArray data, QString password);
    QByteArray signMessage(QByteArray data);

private:
    void loadFile(const QString &file, const QString &password, void (FiscalClient::*load)(QByteArray, QString));

    QString m_endpoint;
};
