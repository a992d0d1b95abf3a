/*
 * Builds, reads and checks three-part signed tokens. Header and payload are kept as parsed JSON
 * documents, and the text to sign is rebuilt from them each time `getSignature` runs, so a changed
 * claim counts from the next call on. `getToken` and `isValid` both go through that method. The
 * algorithm name is held twice, inside the header and in `m_algorithm`, and the setters that
 * change it keep the two equal. Setters with a bool result test their input before storing it,
 * which is why a refusal changes nothing.
 */
#include "jsonwebtoken.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {
const QString kAlg = QStringLiteral("alg");

QJsonDocument standardHeader(const QString &algorithm)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("typ"), QStringLiteral("JWT")}, {kAlg, algorithm}});
}

bool parseObject(const QString &text, QJsonDocument *document)
{
    QJsonParseError error;
    *document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

// A JSON array also parses without an error, so the kind of document has to be checked as well as
// the parse result.
bool isUsableObject(const QJsonDocument &document)
{
    return !document.isNull() && !document.isEmpty() && document.isObject();
}

// A Base64 part decoded, cut at its first zero byte, read as UTF-8.
QString decodedPart(const QString &part)
{
    QByteArray bytes = QByteArray::fromBase64(part.toUtf8());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// Compared in full whatever the first difference, so the time taken says nothing about how
// much of a forged signature was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects each differing bit and never loses one: 0x41 against 0x43 adds 0x02, and later
    // equal bytes add 0, so the result stays non-zero.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
} // namespace

JsonWebToken::JsonWebToken()
    : m_header(standardHeader(QStringLiteral("HS256")))
    , m_payload(QJsonObject())
    , m_algorithm(QStringLiteral("HS256"))
    , m_randomAlphabet(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
{
}

JsonWebToken::JsonWebToken(const JsonWebToken &other)
    : JsonWebToken()
{
    *this = other;
}

// The target keeps its own random alphabet and length. The text last signed is dropped, since it
// belonged to the old header and payload.
JsonWebToken &JsonWebToken::operator=(const JsonWebToken &other)
{
    if (this == &other)
        return *this;
    m_header = other.m_header;
    m_payload = other.m_payload;
    m_signature = other.m_signature;
    m_secret = other.m_secret;
    m_algorithm = other.m_algorithm;
    m_signedData.clear();
    return *this;
}

JsonWebToken JsonWebToken::fromTokenAndSecret(const QString &token, const QString &secret)
{
    JsonWebToken jwt;
    jwt.setToken(token);
    jwt.setSecret(secret);
    return jwt;
}

bool JsonWebToken::setToken(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    // Parsed into a scratch token first, so that a bad payload after a good header leaves this
    // object untouched.
    JsonWebToken fresh;
    // The Base64 decoder skips characters it does not know and reports nothing, so a part in plain
    // JSON text is noticed only when its decoded bytes fail to parse. Both parts are then read
    // again as plain text; the two forms are not mixed.
    bool base64 = fresh.setHeaderQStr(decodedPart(parts.at(0))) && fresh.setPayloadQStr(decodedPart(parts.at(1)));
    if (!base64) {
        if (!fresh.setHeaderQStr(parts.at(0)) || !fresh.setPayloadQStr(parts.at(1)))
            return false;
    }
    setHeaderQStr(fresh.getHeaderQStr(QJsonDocument::Indented));
    setPayloadQStr(fresh.getPayloadQStr(QJsonDocument::Indented));
    // The signature follows the form of the other parts: decoded when they were Base64, otherwise
    // its characters are taken as the raw bytes.
    m_signature = base64 ? QByteArray::fromBase64(parts.at(2).toUtf8()) : parts.at(2).toUtf8();
    m_signedData.clear();
    return true;
}

QString JsonWebToken::getHeaderQStr(QJsonDocument::JsonFormat format) const
{
    return QString::fromUtf8(m_header.toJson(format));
}

QString JsonWebToken::getPayloadQStr(QJsonDocument::JsonFormat format) const
{
    return QString::fromUtf8(m_payload.toJson(format));
}

bool JsonWebToken::setHeaderJDoc(const QJsonDocument &header)
{
    if (!isUsableObject(header))
        return false;
    // A missing or non-string "alg" reads as an empty string, which is not in the supported list,
    // so such a header is refused like one naming an unknown algorithm.
    const QString algorithm = header.object().value(kAlg).toString();
    if (!isAlgorithmSupported(algorithm))
        return false;
    m_header = header;
    m_algorithm = algorithm;
    return true;
}

bool JsonWebToken::setHeaderQStr(const QString &header)
{
    QJsonDocument document;
    return parseObject(header, &document) && setHeaderJDoc(document);
}

bool JsonWebToken::setPayloadJDoc(const QJsonDocument &payload)
{
    if (!isUsableObject(payload))
        return false;
    m_payload = payload;
    return true;
}

bool JsonWebToken::setPayloadQStr(const QString &payload)
{
    QJsonDocument document;
    return parseObject(payload, &document) && setPayloadJDoc(document);
}

void JsonWebToken::appendClaim(const QString &name, const QString &value)
{
    // `object()` hands out a copy, so the changed claims must be put back. The kept signature
    // stays the old one until `getSignature` runs again.
    QJsonObject claims = m_payload.object();
    claims.insert(name, value);
    m_payload.setObject(claims);
}

void JsonWebToken::removeClaim(const QString &name)
{
    QJsonObject claims = m_payload.object();
    claims.remove(name);
    m_payload.setObject(claims);
}

bool JsonWebToken::setAlgorithmStr(const QString &algorithm)
{
    if (!isAlgorithmSupported(algorithm))
        return false;
    m_algorithm = algorithm;
    m_header = standardHeader(algorithm);
    return true;
}

bool JsonWebToken::isAlgorithmSupported(const QString &algorithm) const
{
    return supportedAlgorithms().contains(algorithm);
}

// The one list that the setters check against. A name added here also needs its branch in
// `getSignature`, or signing with it gives an empty signature.
QStringList JsonWebToken::supportedAlgorithms()
{
    return {QStringLiteral("HS256"), QStringLiteral("HS384"), QStringLiteral("HS512")};
}

bool JsonWebToken::setSecret(const QString &secret)
{
    if (secret.isEmpty())
        return false;
    m_secret = secret;
    return true;
}

void JsonWebToken::setRandomSecret()
{
    if (m_randomAlphabet.isEmpty())
        return;
    QString secret;
    secret.reserve(m_randomLength);
    QRandomGenerator *random = QRandomGenerator::system();
    // `bounded` excludes its upper limit, so the default alphabet of 62 characters gives indexes 0
    // to 61.
    for (int i = 0; i < m_randomLength; ++i)
        secret.append(m_randomAlphabet.at(int(random->bounded(quint32(m_randomAlphabet.size())))));
    m_secret = secret;
}

void JsonWebToken::setRandAlphanum(const QString &alphabet)
{
    // A null string is ignored, but an empty one is stored and makes `setRandomSecret` leave the
    // secret alone.
    if (!alphabet.isNull())
        m_randomAlphabet = alphabet;
}

void JsonWebToken::setRandLength(const int &length)
{
    if (length >= 0 && length <= 1000000)
        m_randomLength = length;
}

QByteArray JsonWebToken::getSignature()
{
    m_signedData = m_header.toJson(QJsonDocument::Compact).toBase64() + '.'
                   + m_payload.toJson(QJsonDocument::Compact).toBase64();
    QCryptographicHash::Algorithm hash;
    if (m_algorithm == QLatin1String("HS256"))
        hash = QCryptographicHash::Sha256;
    else if (m_algorithm == QLatin1String("HS384"))
        hash = QCryptographicHash::Sha384;
    else if (m_algorithm == QLatin1String("HS512"))
        hash = QCryptographicHash::Sha512;
    else
        return m_signature = QByteArray();
    m_signature = QMessageAuthenticationCode::hash(m_signedData, m_secret.toUtf8(), hash);
    return m_signature;
}

QByteArray JsonWebToken::getSignatureBase64()
{
    return getSignature().toBase64();
}

QString JsonWebToken::getToken()
{
    // Signing must come first, because it is what fills `m_signedData` for the line below.
    const QByteArray signature = getSignature();
    return QString::fromUtf8(m_signedData + '.' + signature.toBase64());
}

bool JsonWebToken::isValid() const
{
    // Signing overwrites the kept signature, so it is done on a copy, and the received signature
    // is still there to compare with.
    JsonWebToken copy(*this);
    return sameBytes(m_signature, copy.getSignature());
}
