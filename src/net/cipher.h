#pragma once

#include "core/object.h"

#include <QByteArray>

/// The installation's signer: makes signatures with the company's certificate for
/// electronic fiscalisation. The first signer constructed is the one `instance()` gives
/// for the rest of the run (configuration creates it by class name); callers treat a null
/// instance, a false `isValid` or an empty signature as "no local signer".
class Cipher : public Object
{
    Q_OBJECT
    Q_PROPERTY(QByteArray publicCertificate READ publicCertificate WRITE setPublicCertificate NOTIFY
                   publicCertificateChanged)
    Q_PROPERTY(QByteArray privateKey READ privateKey WRITE setPrivateKey NOTIFY privateKeyChanged)

public:
    explicit Cipher(QObject *parent = nullptr);
    /// A signer that goes is no longer the instance; until another is constructed there is none.
    ~Cipher() override;

    /// The first signer constructed, or null; never creates one.
    static Cipher *instance();

    /// The signing certificate, DER.
    QByteArray publicCertificate() const { return m_publicCertificate; }
    /// The private key, DER. Never logged.
    QByteArray privateKey() const { return m_privateKey; }

signals:
    void publicCertificateChanged(QByteArray publicCertificate);
    void privateKeyChanged(QByteArray privateKey);

public slots:
    /// The raw signature of `msg`; empty when it cannot sign.
    virtual QByteArray signMessage(QByteArray msg) = 0;
    virtual bool isValid() = 0;
    void setPublicCertificate(QByteArray publicCertificate);
    void setPrivateKey(QByteArray privateKey);

private:
    QByteArray m_publicCertificate;
    QByteArray m_privateKey;
};
