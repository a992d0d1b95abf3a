// The Serbian fiscal device's JSON answers to its client: the attention call, the status
// with its tax categories (read into the tax table and the labels of an invoice), the
// PIN's quoted code and the invoice's result or refusal. Seeds are the device simulator's
// answers to the client's own requests, recorded as the client received them, with their
// HTTP status; the feed answers the client's request from a loopback server (the first byte
// picks the request and the status) and lets the client read it as the program does.
#include "fuzzdriver.h"
#include "httppeer.h"

#include "enginedatabase.h"
#include "fiscal/efi/rsfiscalizer.h"
#include "fiscal/framework/fiscaltaxmodel.h"
#include "sim/sdcdevice.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

const char *const kFuzzTargetName = "serbiandevice";

namespace {
enum Step { Attention, Status, Pin, Invoice, kSteps };
const int kStatuses[] = {200, 400, 500, 201};

/// The engine's test database, made once: its catalogue prices and taxes the sale.
struct Environment
{
    Environment()
        : db(TestDatabase::SQLite)
        , on(db)
    {
        SystemClock::setFixed(EngineDatabase::now());
        if (!EngineDatabase::prepare()) {
            std::fprintf(stderr, "fuzz serbiandevice: no database\n");
            std::exit(2);
        }
    }
    TestDatabase db;
    BazaTestDatabase on;
};

Environment &environment()
{
    static Environment made;
    return made;
}

/// Two coffees (21 %) and a water (7 %), paid in cash, as the client's tests sell them.
std::unique_ptr<Document> sale()
{
    auto document = std::make_unique<Document>();
    document->setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(10, 0, 5)));
    document->documentItemModel->add(EngineDatabase::line(1, 2));
    document->documentItemModel->add(EngineDatabase::line(2, 1));
    document->documentPaymentModel->add(DocumentDatabase::payment(1, 10));
    return document;
}

QList<SdcDevice::Rate> engineRates()
{
    return {{QStringLiteral("VAT"), 0, QStringLiteral("Ђ"), 21},
            {QStringLiteral("VAT"), 0, QStringLiteral("Е"), 7},
            {QStringLiteral("Oslobođeno"), 2, QStringLiteral("Г"), 0}};
}

/// Runs `step` as the program runs it. The invoice goes out as after a first fiscalisation
/// (PIN verified, status read); the status is followed by an invoice request built from it,
/// where its labels are used.
void run(RSFiscalizer &client, int step, const QString &url)
{
    client.setObjectName(QStringLiteral("sdc"));
    client.setUrl(url);
    client.setPin(QStringLiteral("739146"));
    client.setRequestTimeout(2000);
    switch (step) {
    case Attention: client.getAttention(); break;
    case Status: {
        client.getStatus();
        QString refused;
        client.invoiceRequest(sale().get(), &refused);
        break;
    }
    case Pin: client.verifyPin(); break;
    default: {
        client.pinVerified = true;
        client.statusReceived = true;
        client.setLabels(QStringLiteral("21=Ђ;7=Е;0=Г"));
        client.fiscalize(sale().get());
        break;
    }
    }
}

int statusIndex(int status)
{
    for (int i = 0; i < 4; ++i) {
        if (kStatuses[i] == status)
            return i;
    }
    return 0;
}

/// The device's answers to `step` as the client received them, one seed each.
QList<QByteArray> recordAnswers(SdcDevice &device, int step)
{
    QList<QByteArray> seeds;
    Fiscalizer::one = nullptr;
    RSFiscalizer client;
    QObject::connect(client.network, &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        seeds << char(step + kSteps * statusIndex(status)) + reply->peek(reply->bytesAvailable());
    });
    run(client, step, device.url());
    Fiscalizer::one = nullptr;
    return seeds;
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    environment();
    QList<QByteArray> seeds;
    const auto withDevice = [&](int step, const std::function<void(SdcDevice &)> &setup) {
        SdcDevice device;
        device.setPin(QStringLiteral("739146"));
        device.setRates(engineRates());
        setup(device);
        if (device.start())
            seeds << recordAnswers(device, step);
    };
    const auto asItIs = [](SdcDevice &) {};
    for (int step = Attention; step < kSteps; ++step)
        withDevice(step, asItIs);
    withDevice(Status, [](SdcDevice &d) { d.setRates({{QStringLiteral("VAT"), 0, QStringLiteral("Ђ"), 20},
                                                     {QStringLiteral("Sniženo"), 0, QStringLiteral("Ђ"), 21}}); });
    withDevice(Status, [](SdcDevice &d) { d.setMode(SdcDevice::HtmlError); });
    withDevice(Pin, [](SdcDevice &d) { d.setPin(QStringLiteral("1111")); });
    withDevice(Pin, [](SdcDevice &d) { d.setCardPresent(false); });
    withDevice(Pin, [](SdcDevice &d) {
        d.pinTries = 0;
        d.setPin(QStringLiteral("1111"));
    });
    withDevice(Invoice, [](SdcDevice &d) { d.setMode(SdcDevice::SecureElementLocked); });
    withDevice(Invoice, [](SdcDevice &d) { d.setRates({{QStringLiteral("VAT"), 0, QStringLiteral("А"), 21}}); });
    withDevice(Invoice, [](SdcDevice &d) { d.setMode(SdcDevice::EmptyOk); });
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    environment();
    if (input.isEmpty())
        return;
    const int choice = quint8(input.at(0));
    HttpTestServer &server = answerRequests(kStatuses[(choice / kSteps) % 4], input.mid(1));
    FiscalTaxModel::instance()->clear();
    Fiscalizer::one = nullptr;
    {
        RSFiscalizer client;
        run(client, choice % kSteps, server.url(QStringLiteral("/api/v3/")));
    }
    Fiscalizer::one = nullptr;
}
