#include "cipher.h"

#include <QAtomicPointer>

namespace {
QAtomicPointer<Cipher> g_instance;
}

Cipher::Cipher(QObject *parent)
    : Object(parent)
{
    // Only the first signer becomes the instance; later ones never replace it.
    g_instance.testAndSetOrdered(nullptr, this);
}

Cipher::~Cipher()
{
    g_instance.testAndSetOrdered(this, nullptr);
}

Cipher *Cipher::instance()
{
    return g_instance.loadAcquire();
}

void Cipher::setPublicCertificate(QByteArray publicCertificate)
{
    if (publicCertificate == m_publicCertificate)
        return;
    m_publicCertificate = publicCertificate;
    emit publicCertificateChanged(publicCertificate);
}

void Cipher::setPrivateKey(QByteArray privateKey)
{
    if (privateKey == m_privateKey)
        return;
    m_privateKey = privateKey;
    emit privateKeyChanged(privateKey);
}
