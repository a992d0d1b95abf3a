#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

/// A compact JSON Web Token signed with an HMAC (HS256, HS384 or HS512). The back-office
/// server reads its three parts in standard Base64 with "=" padding, not base64url, so that
/// is the form written and read here. A plain value used on the stack of whoever needs a
/// token; any thread, one thread per object. Failures show only in the bool results: a
/// refused setter leaves the token as it was.
class JsonWebToken
{
public:
    JsonWebToken();
    /// Carries header, payload, signature, secret and algorithm; the copy has not signed
    /// anything yet and draws random secrets with the defaults.
    JsonWebToken(const JsonWebToken &other);
    JsonWebToken &operator=(const JsonWebToken &other);

    static JsonWebToken fromTokenAndSecret(const QString &token, const QString &secret);
    /// Takes header, payload and signature from a compact token, its parts either Base64
    /// or plain JSON text; the signature is not checked here (see `isValid`).
    bool setToken(const QString &token);

    QJsonDocument getHeaderJDoc() const { return m_header; }
    QJsonDocument getPayloadJDoc() const { return m_payload; }
    QString getHeaderQStr(QJsonDocument::JsonFormat format = QJsonDocument::Indented) const;
    QString getPayloadQStr(QJsonDocument::JsonFormat format = QJsonDocument::Indented) const;
    bool setHeaderJDoc(const QJsonDocument &header);
    bool setHeaderQStr(const QString &header);
    bool setPayloadJDoc(const QJsonDocument &payload);
    bool setPayloadQStr(const QString &payload);
    /// Claims are always strings; an existing claim of that name is replaced.
    void appendClaim(const QString &name, const QString &value);
    void removeClaim(const QString &name);

    QString getAlgorithmStr() const { return m_algorithm; }
    /// Replaces the header by {"alg", "typ": "JWT"}: other header members go.
    bool setAlgorithmStr(const QString &algorithm);
    bool isAlgorithmSupported(const QString &algorithm) const;
    static QStringList supportedAlgorithms();

    QString getSecret() const { return m_secret; }
    bool setSecret(const QString &secret);
    /// A secret of `getRandLength()` characters of `getRandAlphanum()`, from the system's
    /// secure random source since it keys the signature. With an empty alphabet there is
    /// nothing to draw from and the secret stays as it was.
    void setRandomSecret();
    QString getRandAlphanum() const { return m_randomAlphabet; }
    void setRandAlphanum(const QString &alphabet);
    int getRandLength() const { return m_randomLength; }
    void setRandLength(const int &length);

    /// Signs the current header and payload, keeps and returns the raw HMAC.
    QByteArray getSignature();
    QByteArray getSignatureBase64();
    QString getToken();
    /// Whether the kept signature is the one the current header, payload, secret and
    /// algorithm give.
    bool isValid() const;

private:
    QJsonDocument m_header;
    QJsonDocument m_payload;
    QByteArray m_signature;
    QString m_secret;
    QString m_algorithm;
    int m_randomLength = 10;
    QString m_randomAlphabet;
    QByteArray m_signedData;
};
