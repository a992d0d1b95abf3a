// The tax service's replies to the e-fiscal client: SOAP envelopes with the registration
// answers, faults, and whatever else comes back, read by the client after it posted a
// signed request. Seeds are the service simulator's answers to a device registration, a
// deposit, a withdrawal and an invoice, and its fault forms; the feed answers the client's
// post from a loopback server (the first byte picks the request and the HTTP status). The
// invoice is a completed sale on the document test database, made once per run.
#include "fuzzdriver.h"

#include "core/systemclock.h"
#include "efifixture.h"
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

/// The shared models as the client's tests load them, with the articles they sell.
bool loadModels()
{
    if (!DocumentDatabase::loadSharedModels())
        return false;
    LinesFixture::openModels();
    LinesFixture::article(1, 12.10, 21);
    // A name the XML must escape and the signature must still cover.
    LinesFixture::article(3, 1.21, 21)->setName(QStringLiteral("Sok \"Jabuka\" & <kruška>\tA\r\nB"));
    return true;
}

/// A sale of two articles, paid in cash, saved as a completed sale leaves it.
struct Sale
{
    Sale()
        : models(loadModels())
        , db(TestDatabase::SQLite)
        , on(db)
    {
        const bool prepared = models && DocumentDatabase::prepare();
        document.documentItemModel->add(EfiFixture::line(1, 2));
        document.documentItemModel->add(EfiFixture::line(3, 1));
        if (!prepared || !EfiFixture::completeSale(document, 1, 7)) {
            std::fprintf(stderr, "fuzz taxservice: no sale\n");
            std::exit(2);
        }
    }
    bool models;
    TestDatabase db;
    BazaTestDatabase on;
    Document document;
};

Document *invoice()
{
    static Sale sale;
    return &sale.document;
}

Service &service()
{
    static Service s;
    return s;
}

const int kRequests = 4;

/// The first fiscaliser made claims the program's one; a client of one input must not
/// stay claimed after it is gone.
void forget(const EFIClient &client)
{
    if (Fiscalizer::one == &client)
        Fiscalizer::one = nullptr;
}

QString run(EFIClient &client, int request)
{
    switch (request % kRequests) {
    case 0: return client.registerTCR();
    case 1: return client.registerDeposit(25, SystemClock::now(), QString());
    case 2: return client.registerDeposit(-10, SystemClock::now(), QString());
    default: return client.registerInvoice(invoice());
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
        for (int request = 0; request < kRequests; ++request) {
            EFIClient client;
            EfiService::configure(client, *sim);
            run(client, request);
            if (!client.responseDocument.isNull())
                seeds << char(request + (mode == TaxServiceSim::Fault || mode == TaxServiceSim::FaultNoString ? kRequests : 0))
                             + client.responseDocument.toByteArray(-1);
            forget(client);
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
    HttpTestServer &server = answerRequests(kStatuses[(choice / kRequests) % 4], input.mid(1));
    static const TaxServiceSim unstarted;
    EFIClient client;
    EfiService::configure(client, unstarted);
    client.setServiceUrl(server.url(QStringLiteral("/fs")));
    client.requestTimeout = 2000;
    run(client, choice);
    forget(client);
}
