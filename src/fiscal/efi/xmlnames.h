#pragma once

#include <QString>

/// Namespaces and algorithm names of the SOAP envelope and its XML signature, shared by the
/// e-fiscal clients.
namespace XmlNames {
inline const QString soapEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString xmlDsig = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
inline const QString excC14n = QStringLiteral("http://www.w3.org/2001/10/xml-exc-c14n#");
inline const QString rsaSha256 = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
inline const QString enveloped = QStringLiteral("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
inline const QString sha256 = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
} // namespace XmlNames
