#pragma once

#include <QByteArray>
#include <QString>

/// Checks that a reply of the update service was signed by the key the installation
/// trusts: the reply's header "X-Update-Signature" holds, in base64, the RSA-SHA256
/// (PKCS#1 v1.5) signature of the exact bytes of the reply's body, and the setting
/// `updatePublicKey` the public key as PEM. Pure functions; any thread.
class UpdateSignature
{
public:
    /// Empty when `pem` is an RSA public key, else what is wrong with it.
    static QString keyError(const QByteArray &pem);
    /// True when `signature` (base64, as the header carries it) is the signature of `body`
    /// by the private half of `pem`. Anything malformed is simply not a signature.
    static bool verifies(const QByteArray &pem, const QByteArray &body, const QByteArray &signature);
};
