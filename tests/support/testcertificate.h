#pragma once

#include <QByteArray>
#include <QString>

/// A signing certificate made for a test: an RSA key with a self-signed certificate,
/// written as PKCS#12 files the way a company's certificate arrives. Made once per test
/// program (key generation takes a moment) and shared.
class TestCertificate
{
public:
    /// The shared certificate; made on first use.
    static const TestCertificate &instance();

    /// Writes the key and certificate to `path` as PKCS#12, protected by `password` (none
    /// when empty); `withChain` adds an issuer certificate as a real company file has.
    bool writePkcs12(const QString &path, const QString &password, bool withChain = false) const;
    /// A file holding only the certificate, without its key (a broken export).
    bool writeCertificateOnlyPkcs12(const QString &path) const;

    /// The certificate, DER.
    QByteArray certificateDer() const { return m_certificate; }
    /// True when `signature` is this key's RSA/SHA-256 signature of `message`.
    bool verifies(const QByteArray &message, const QByteArray &signature) const;
    /// This key's RSA/SHA-256 (PKCS#1 v1.5) signature of `message`.
    QByteArray sign(const QByteArray &message) const;
    /// The key's public half, PEM.
    QByteArray publicKeyPem() const;
    /// The key, PEM, and a self-signed certificate of it for a TLS server on 127.0.0.1, PEM.
    QByteArray privateKeyPem() const;
    QByteArray loopbackServerCertificatePem() const;

private:
    TestCertificate();
    QByteArray m_key; // private key, DER
    QByteArray m_certificate;
    QByteArray m_issuer; // an issuer's certificate for the chain, DER
    QByteArray m_loopback; // the key's certificate for 127.0.0.1, DER
};
