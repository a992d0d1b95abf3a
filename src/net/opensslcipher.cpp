/*
 * Loads a key and certificate from a PKCS#12 file on demand and signs byte arrays with the key.
 * Signing goes through the validity check, which under a lock either finds the key already held or
 * runs the load. The load unseals the file, checks that key and certificate belong together, hands
 * DER copies to the base class and has Qt decode them again. A key that does not pass is dropped,
 * and the null pointer is what makes the next call load anew. OpenSSL objects sit in owning
 * pointers, so early returns release them; the key kept in the object is freed by hand.
 */
#include "opensslcipher.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
#include <openssl/provider.h>
#endif

#include <memory>
#include <mutex>

namespace {
// Deleter with one overload per OpenSSL type, so that a single `Owned` alias serves them all.
struct Free
{
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(PKCS12 *p) const { PKCS12_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
    // Frees the certificates in the stack as well as the stack itself.
    void operator()(STACK_OF(X509) *p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Runs an OpenSSL i2d function twice: with a null output it only reports the length, then it
// writes into a buffer of that size. Empty when the object cannot be encoded.
template <class T, class Write>
QByteArray der(T *object, Write write)
{
    const int size = write(object, nullptr);
    if (size <= 0)
        return QByteArray();
    QByteArray bytes(size, Qt::Uninitialized);
    // The i2d call moves this pointer past the bytes written, so it gets a variable of its own.
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    write(object, &out);
    return bytes;
}

QByteArray certificateDer(X509 *certificate)
{
    return der(certificate, i2d_X509);
}

QByteArray keyDer(EVP_PKEY *key)
{
    return der(key, i2d_PrivateKey);
}

struct Parsed
{
    Owned<EVP_PKEY> key;
    Owned<X509> certificate;
    Owned<STACK_OF(X509)> chain;
};

Parsed parse(PKCS12 *p12, const char *password)
{
    // These stay null when parsing fails, and the caller tests them instead of a return code.
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *chain = nullptr;
    PKCS12_parse(p12, password, &key, &certificate, &chain);
    // A refused password leaves its reasons queued; they belong to no later caller.
    ERR_clear_error();
    return { Owned<EVP_PKEY>(key), Owned<X509>(certificate), Owned<STACK_OF(X509)>(chain) };
}

// Older company certificates are sealed with RC2-40 or 3DES, which OpenSSL 3 keeps in its
// legacy provider; loading a provider by hand ends the automatic default, so both are
// loaded. Once per process, for every thread.
void loadLegacyAlgorithms()
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name : {"default", "legacy"}) {
            // A provider that does not load is only reported: files that do not need its
            // algorithms can still be opened.
            if (!OSSL_PROVIDER_load(nullptr, name))
                qWarning() << "OpenSSL provider nije ucitan:" << name;
        }
        ERR_clear_error();
    });
#endif
}

bool loadsAsCertificate(const QByteArray &bytes)
{
    return !QSslCertificate(bytes, QSsl::Der).isNull();
}
} // namespace

OpenSSLCipher::OpenSSLCipher(QObject *parent)
    : Cipher(parent)
{
}

OpenSSLCipher::~OpenSSLCipher()
{
    EVP_PKEY_free(m_key);
}

void OpenSSLCipher::setCertificate(QString certificate)
{
    if (certificate == m_certificate)
        return;
    m_certificate = certificate;
    // Named by the configuration at start; the file is first read at the first signature,
    // which is too late to learn that the installation lacks it.
    if (!certificate.isEmpty() && !QFile::exists(certificate))
        qWarning().noquote() << objectName() << "Sertifikat ne postoji:" << certificate;
    emit certificateChanged(certificate);
}

void OpenSSLCipher::setPassword(QString password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged(password);
}

bool OpenSSLCipher::isValid()
{
    // Held across both the test and the load, so a second thread waits and then finds the key.
    QMutexLocker locker(&m_loadLock);
    return m_key || load();
}

bool OpenSSLCipher::load()
{
    if (!QFile::exists(m_certificate)) {
        qCritical() << objectName() << "Nije pronadjen fajl " << m_certificate;
        return false;
    }
    QFile file(m_certificate);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    loadLegacyAlgorithms();
    // The BIO reads `content` in place without copying it, so the array has to outlive it.
    Owned<BIO> buffer(BIO_new_mem_buf(content.constData(), content.size()));
    Owned<PKCS12> p12(d2i_PKCS12_bio(buffer.get(), nullptr));
    if (!p12)
        return false;

    // A file without a password opens whatever password is set.
    Parsed parsed = parse(p12.get(), nullptr);
    if (!parsed.key && !parsed.certificate && !m_password.isEmpty())
        parsed = parse(p12.get(), m_password.toUtf8().constData());
    // Both parts must be present, and the certificate's public key must match the private key.
    if (!parsed.key || !parsed.certificate || X509_check_private_key(parsed.certificate.get(), parsed.key.get()) != 1) {
        fail();
        return false;
    }

    // Ownership moves from `parsed` to the object; from here `dropKey` or the destructor frees it.
    m_key = parsed.key.release();
    setPrivateKey(keyDer(m_key));
    const QByteArray certificate = certificateDer(parsed.certificate.get());
    setPublicCertificate(certificate);
    qDebug() << "Crt: " << certificate.toBase64();

    // Decoding as RSA also turns away other key types: an elliptic-curve key gives a null QSslKey
    // here.
    bool valid = !QSslKey(privateKey(), QSsl::Rsa, QSsl::Der, QSsl::PrivateKey).isNull()
                 && loadsAsCertificate(certificate);
    if (parsed.chain) {
        const int count = sk_X509_num(parsed.chain.get());
        qDebug() << objectName() << "Broj Sertifikata " << count;
        for (int i = 0; i < count; ++i) {
            const QByteArray link = certificateDer(sk_X509_value(parsed.chain.get(), i));
            qDebug() << "Crt: " << link.toBase64();
            // One undecodable chain certificate fails the whole load.
            valid = valid && loadsAsCertificate(link);
        }
    }
    if (!valid)
        dropKey();
    return valid;
}

void OpenSSLCipher::fail()
{
    qCritical() << objectName() << "Greska ucitavanja sertifikata";
    dropKey();
}

void OpenSSLCipher::dropKey()
{
    // Freeing null does nothing, so this also works before a key was ever set.
    EVP_PKEY_free(m_key);
    m_key = nullptr;
}

QByteArray OpenSSLCipher::signMessage(QByteArray msg)
{
    // An empty array is the answer to each failure, here and below.
    if (!isValid())
        return QByteArray();
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1) {
        qDebug() << objectName() << "signMessage error digestSgitnInit";
        return QByteArray();
    }
    if (EVP_DigestUpdate(context.get(), msg.constData(), size_t(msg.size())) != 1) {
        qDebug() << objectName() << "signMessage error digestSgitnUpdate";
        return QByteArray();
    }
    size_t length = 0;
    // With a null buffer this only gives the largest possible signature size, 256 bytes for a
    // 2048-bit RSA key.
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        qDebug() << objectName() << "signMessage error digestSgitnFinal";
        return QByteArray();
    }
    QByteArray signature(int(length), Qt::Uninitialized);
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length) != 1) {
        qDebug() << objectName() << "signMessage error digestSgitnFinal2";
        return QByteArray();
    }
    // The second call sets `length` to the bytes really written, which may be fewer than were
    // reserved.
    signature.resize(int(length));
    return signature;
}
