#pragma once

#include "fiscal/efi/eficlient.h"
#include "net/opensslcipher.h"
#include "sim/taxservicesim.h"
#include "testcertificate.h"

#include <QDomDocument>
#include <QTemporaryDir>

#include <ctime>

/// What the tests of the SOAP client share: the company signer over the test certificate,
/// the fake tax service trusted by the process, and a client configured against it.
namespace EfiService {

/// Montenegro's zone, whatever the machine's.
inline void fixTimeZone()
{
    qputenv("TZ", "Europe/Podgorica");
    tzset();
}

/// The signer over the test certificate written into `dir`; the first signer of the program.
inline OpenSSLCipher *companySigner(const QTemporaryDir &dir, QObject *parent)
{
    const QString file = dir.filePath(QStringLiteral("company.pfx"));
    if (!TestCertificate::instance().writePkcs12(file, QStringLiteral("tajna")))
        return nullptr;
    auto *cipher = new OpenSSLCipher(parent);
    cipher->setCertificate(file);
    cipher->setPassword(QStringLiteral("tajna"));
    return cipher->isValid() ? cipher : nullptr;
}

/// The fake tax service, started and trusted.
inline TaxServiceSim *startService(QObject *parent)
{
    auto *service = new TaxServiceSim(parent);
    if (!service->start())
        return nullptr;
    TaxServiceSim::trustCertificate();
    return service;
}

inline void configure(EFIClient &client, const TaxServiceSim &service)
{
    client.setObjectName(QStringLiteral("efi"));
    client.setCompany(QStringLiteral("02345678"));
    client.setStore(QStringLiteral("bb123bb123"));
    client.setDevice(QStringLiteral("cc123cc123"));
    client.setSoftware(QStringLiteral("ss123ss123"));
    client.setVerifyUrl(QStringLiteral("https://verify.test/ic#verify"));
    client.setServiceUrl(service.url());
    client.requestTimeout = 3000;
}

/// The request element of a posted envelope.
inline QDomElement requestOf(const QByteArray &body)
{
    QDomDocument document;
    document.setContent(body);
    return document.documentElement().firstChildElement().firstChildElement();
}

} // namespace EfiService
