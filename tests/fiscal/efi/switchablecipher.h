#pragma once

#include "net/opensslcipher.h"
#include "testcertificate.h"

#include <QTemporaryDir>

/// A signer the test turns on and off: on, it signs with the test certificate through an
/// `OpenSSLCipher`; off, it has no certificate or key and is not valid. Constructed before
/// any other signer, so it is `Cipher::instance()` for the whole test program.
class SwitchableCipher : public Cipher
{
public:
    SwitchableCipher()
    {
        const QString file = m_dir.filePath(QStringLiteral("company.pfx"));
        TestCertificate::instance().writePkcs12(file, QStringLiteral("tajna"));
        m_inner.setCertificate(file);
        m_inner.setPassword(QStringLiteral("tajna"));
    }

    void setOn(bool on)
    {
        m_on = on && m_inner.isValid();
        setPublicCertificate(m_on ? m_inner.publicCertificate() : QByteArray());
        setPrivateKey(m_on ? m_inner.privateKey() : QByteArray());
    }
    /// Keeps the certificate but drops the key (a broken export).
    void dropKey() { setPrivateKey(QByteArray()); }

    QByteArray signMessage(QByteArray msg) override { return m_on ? m_inner.signMessage(msg) : QByteArray(); }
    bool isValid() override { return m_on; }

private:
    QTemporaryDir m_dir;
    OpenSSLCipher m_inner;
    bool m_on = false;
};
