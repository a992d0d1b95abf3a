#include "updatesignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The RSA public key in `pem`, or none.
Key readRsaKey(const QByteArray &pem)
{
    if (pem.isEmpty())
        return Key();
    BIO *in = BIO_new_mem_buf(pem.constData(), pem.size());
    Key key(in ? PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(in);
    if (key && !EVP_PKEY_is_a(key.get(), "RSA"))
        key.reset();
    return key;
}
} // namespace

QString UpdateSignature::keyError(const QByteArray &pem)
{
    if (pem.trimmed().isEmpty())
        return QStringLiteral("nije zadat");
    return readRsaKey(pem) ? QString() : QStringLiteral("nije javni RSA ključ u PEM obliku");
}

bool UpdateSignature::verifies(const QByteArray &pem, const QByteArray &body, const QByteArray &signature)
{
    const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    const Key key = readRsaKey(pem);
    if (!key)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_PKEY_CTX *keyContext = nullptr;
    // PKCS#1 v1.5 is OpenSSL's default padding for RSA; set anyway, so a changed default
    // cannot make another scheme acceptable.
    const bool ok = context && EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key.get()) == 1
                    && EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1
                    && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                        size_t(decoded.decoded.size()),
                                        reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()))
                           == 1;
    EVP_MD_CTX_free(context);
    return ok;
}
