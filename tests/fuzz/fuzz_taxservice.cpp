// The tax service's replies to the e-fiscal client: SOAP envelopes with the registration
// answers, faults, and whatever else comes back, read by the client after it posted a
// signed request. Seeds are the service simulator's answers to a device registration, a
// deposit and a withdrawal, and its fault forms; the feed answers the client's post from a
// loopback server (the first byte picks the request and the HTTP status).
#include "fuzzdriver.h"

#include "core/systemclock.h"
#include "efiservice.h"
#include "fiscal/efi/eficlient.h"
#include "httppeer.h"
#include "sim/taxservicesim.h"

#include <QTemporaryDir>

const char *const kFuzzTargetName = "taxservice";

namespace {
struct Service
{
    Service()
    {
        EfiService::fixTimeZone();
        signer = EfiService::companySigner(dir, nullptr);
        if (!signer) {
            std::fprintf(stderr, "fuzz taxservice: no signer\n");
            std::exit(2);
        }
    }
    QTemporaryDir dir;
    OpenSSLCipher *signer = nullptr;
};

Service &service()
{
    static Service s;
    return s;
}

QString run(EFIClient &client, int request)
{
    switch (request % 3) {
    case 0: return client.registerTCR();
    case 1: return client.registerDeposit(25, SystemClock::now(), QString());
    default: return client.registerDeposit(-10, SystemClock::now(), QString());
    }
}

const int kStatuses[] = {200, 500, 401, 200};
} // namespace

QList<QByteArray> fuzzSeeds()
{
    service();
    TaxServiceSim *sim = EfiService::startService(nullptr);
    QList<QByteArray> seeds;
    const QList<TaxServiceSim::Mode> modes = {TaxServiceSim::Answer, TaxServiceSim::Fault,
                                              TaxServiceSim::FaultNoString, TaxServiceSim::WrongUuid,
                                              TaxServiceSim::PrefixedResponse, TaxServiceSim::NoEnvelopeHeader};
    for (const TaxServiceSim::Mode mode : modes) {
        sim->setMode(mode);
        for (int request = 0; request < 3; ++request) {
            EFIClient client;
            EfiService::configure(client, *sim);
            run(client, request);
            if (!client.responseDocument.isNull())
                seeds << char(request + (mode == TaxServiceSim::Fault || mode == TaxServiceSim::FaultNoString ? 3 : 0))
                             + client.responseDocument.toByteArray(-1);
        }
    }
    delete sim;
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    service();
    const int choice = quint8(input.at(0));
    HttpTestServer &server = answerRequests(kStatuses[(choice / 3) % 4], input.mid(1));
    static const TaxServiceSim unstarted;
    EFIClient client;
    EfiService::configure(client, unstarted);
    client.setServiceUrl(server.url(QStringLiteral("/fs")));
    client.requestTimeout = 2000;
    run(client, choice);
}
