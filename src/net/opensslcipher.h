#pragma once

#include "net/cipher.h"

#include <QMutex>

typedef struct evp_pkey_st EVP_PKEY;

/// The signer over a PKCS#12 file (certificate and RSA key): RSA signatures with SHA-256
/// (PKCS #1 v1.5). The file is read at the first `isValid` or `signMessage` that finds it
/// loadable; from then on the key stays for the object's life, whatever `certificate` and
/// `password` become. A failed load is tried again at the next call. Any thread may sign.
class OpenSSLCipher : public Cipher
{
    Q_OBJECT
    Q_PROPERTY(QString certificate READ certificate WRITE setCertificate NOTIFY certificateChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    Q_INVOKABLE explicit OpenSSLCipher(QObject *parent = nullptr);
    ~OpenSSLCipher() override;

    /// Path of the PKCS#12 file.
    QString certificate() const { return m_certificate; }
    /// The file's password: a setting, never logged.
    QString password() const { return m_password; }

signals:
    void certificateChanged(QString certificate);
    void passwordChanged(QString password);

public slots:
    QByteArray signMessage(QByteArray msg) override;
    bool isValid() override;
    void setCertificate(QString certificate);
    void setPassword(QString password);

private:
    bool load();
    void fail();
    void dropKey();

    QString m_certificate = QStringLiteral("./data/fiscal/certificate.pfx");
    QString m_password;
    // Two threads may meet the first load; the key is only read once it is set.
    QMutex m_loadLock;
    EVP_PKEY *m_key = nullptr;
};
