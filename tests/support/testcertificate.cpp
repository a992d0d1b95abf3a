/*
 * Makes RSA keys and self-signed certificates with OpenSSL, then signs, verifies and exports with
 * them. The constructor prepares the material once and keeps it as DER bytes rather than OpenSSL
 * objects. The const methods parse a fresh object from those bytes, use it and free it before
 * returning, so no OpenSSL pointer outlives a call and the stored bytes stay as they were made.
 */
#include "testcertificate.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace {
EVP_PKEY *readKey(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
    // The d2i call moves the pointer it is given past the bytes it read, hence the local `in`. The
    // caller owns the key returned and must free it.
    return d2i_AutoPrivateKey(nullptr, &in, der.size());
}

X509 *readCertificate(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &in, der.size());
}

template <class T, class Write>
QByteArray toDer(T *object, Write write)
{
    // With a null output, an i2d function only returns the length. The second call writes through
    // `out` and advances it, so `bytes` is sized in between.
    const int size = write(object, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    write(object, &out);
    return bytes;
}

QByteArray selfSigned(EVP_PKEY *key, const char *commonName, long serial, const char *altName = nullptr)
{
    X509 *certificate = X509_new();
    // X.509 versions count from zero: 2 means version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
    X509_set_pubkey(certificate, key);
    // This points into the certificate, so adding the entry edits the subject in place and the
    // name is not freed here.
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    if (altName) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate stands as both issuer and subject, as it signs itself.
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altName);
        // The certificate takes a copy, so the extension made here is still ours to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers the fields and the extension set above.
    X509_sign(certificate, key, EVP_sha256());
    const QByteArray der = toDer(certificate, i2d_X509);
    X509_free(certificate);
    return der;
}

QByteArray newKey()
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    const QByteArray der = toDer(key, i2d_PrivateKey);
    EVP_PKEY_free(key);
    return der;
}

bool write(const QString &path, const QString &password, const QByteArray &keyDer, const QByteArray &certificateDer,
           const QByteArray &issuerDer)
{
    EVP_PKEY *key = keyDer.isEmpty() ? nullptr : readKey(keyDer);
    X509 *certificate = readCertificate(certificateDer);
    STACK_OF(X509) *chain = nullptr;
    if (!issuerDer.isEmpty()) {
        chain = sk_X509_new_null();
        // The stack takes over the parsed certificate; sk_X509_pop_free below releases both.
        sk_X509_push(chain, readCertificate(issuerDer));
    }
    const QByteArray pass = password.toUtf8();
    // An empty password is passed as null, which PKCS#12 tells apart from a zero-length one. The
    // zeros leave algorithms and iteration counts to the library's defaults.
    PKCS12 *p12 = PKCS12_create(password.isEmpty() ? nullptr : pass.constData(), "kelvora test", key, certificate,
                                chain, 0, 0, 0, 0, 0);
    bool ok = false;
    if (p12) {
        const QByteArray der = toDer(p12, i2d_PKCS12);
        QFile file(path);
        // A short write counts as failure too.
        ok = file.open(QIODevice::WriteOnly) && file.write(der) == der.size();
        PKCS12_free(p12);
    }
    sk_X509_pop_free(chain, X509_free);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}
} // namespace

TestCertificate::TestCertificate()
{
    m_key = newKey();
    EVP_PKEY *key = readKey(m_key);
    m_certificate = selfSigned(key, "Kelvora Test d.o.o.", 1);
    // Same key as m_certificate, so privateKeyPem() pairs with this one as well.
    m_loopback = selfSigned(key, "127.0.0.1", 3, "IP:127.0.0.1");
    EVP_PKEY_free(key);
    // The issuer has a key of its own, dropped once its certificate is made.
    EVP_PKEY *issuerKey = readKey(newKey());
    m_issuer = selfSigned(issuerKey, "Kelvora Test CA", 2);
    EVP_PKEY_free(issuerKey);
}

const TestCertificate &TestCertificate::instance()
{
    static const TestCertificate certificate;
    return certificate;
}

bool TestCertificate::writePkcs12(const QString &path, const QString &password, bool withChain) const
{
    return write(path, password, m_key, m_certificate, withChain ? m_issuer : QByteArray());
}

bool TestCertificate::writeCertificateOnlyPkcs12(const QString &path) const
{
    // The empty key bytes make write() pass a null key.
    return write(path, QString(), QByteArray(), m_certificate, QByteArray());
}

bool TestCertificate::verifies(const QByteArray &message, const QByteArray &signature) const
{
    X509 *certificate = readCertificate(m_certificate);
    EVP_PKEY *key = X509_get_pubkey(certificate);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Compared with 1 because OpenSSL may report errors as negative values, which would otherwise
    // read as true.
    const bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1
                    && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()),
                                        reinterpret_cast<const unsigned char *>(message.constData()),
                                        size_t(message.size()))
                           == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    X509_free(certificate);
    return ok;
}

QByteArray TestCertificate::sign(const QByteArray &message) const
{
    EVP_PKEY *key = readKey(m_key);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t size = 0;
    QByteArray signature;
    const auto *data = reinterpret_cast<const unsigned char *>(message.constData());
    // The first EVP_DigestSign call only reports the space needed, 256 bytes for a 2048-bit key;
    // the second signs and sets the real length. A failure yields an empty array.
    if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(context, nullptr, &size, data, size_t(message.size())) == 1) {
        signature.resize(int(size));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size, data,
                           size_t(message.size()))
            == 1)
            signature.resize(int(size));
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return signature;
}

namespace {
template <class Write>
QByteArray toPem(Write write)
{
    BIO *out = BIO_new(BIO_s_mem());
    write(out);
    char *data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    // `data` points into the BIO's own memory, so the bytes are copied before BIO_free.
    const QByteArray pem(data, int(size));
    BIO_free(out);
    return pem;
}
} // namespace

QByteArray TestCertificate::publicKeyPem() const
{
    EVP_PKEY *key = readKey(m_key);
    const QByteArray pem = toPem([key](BIO *out) { PEM_write_bio_PUBKEY(out, key); });
    EVP_PKEY_free(key);
    return pem;
}

QByteArray TestCertificate::privateKeyPem() const
{
    EVP_PKEY *key = readKey(m_key);
    // The null cipher leaves the key unencrypted, so reading it needs no passphrase.
    const QByteArray pem =
        toPem([key](BIO *out) { PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
    EVP_PKEY_free(key);
    return pem;
}

QByteArray TestCertificate::loopbackServerCertificatePem() const
{
    X509 *certificate = readCertificate(m_loopback);
    const QByteArray pem = toPem([certificate](BIO *out) { PEM_write_bio_X509(out, certificate); });
    X509_free(certificate);
    return pem;
}
