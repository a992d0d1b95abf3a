// What building a signed e-fiscal invoice request costs: a RegisterInvoiceRequest of 500
// lines built in its canonical form, signed (issuer code and XML signature) and made into
// the bytes posted by the SOAP client, against the two RSA-SHA256 signatures it needs made
// with plain OpenSSL over the same bytes. Rounds of the two sides alternate. Debug lines
// are formatted as in the program and then dropped; with BENCH_DEBUG set they are switched
// off, as a program logging at info level runs. Prints the figures; not a test. Target: at
// most 5 times the bare signatures.
//
// Instructions per round under callgrind, our side and the bare signatures apart:
//   valgrind --tool=callgrind --toggle-collect='EFIClient::invoiceRequest*'
//     --toggle-collect='EFIClient::signRequest*' --toggle-collect='EFIClient::requestBody*'
//     build/bench/bench_efirequest
//   valgrind --tool=callgrind --toggle-collect='*plainSign*' build/bench/bench_efirequest
// each total divided by the 10 rounds.
#include "benchsetup.h"
#include "documentdatabase.h"
#include "fiscal/efi/eficlient.h"
#include "linesfixture.h"
#include "net/opensslcipher.h"
#include "testcertificate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <cstdio>

namespace {
const int kLines = BenchSetup::sized(500, 10);
const int kRounds = BenchSetup::sized(10, 1);

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

EVP_PKEY *plainKey(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &data, bytes.size());
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    PKCS12_parse(p12, "", &key, &certificate, nullptr);
    X509_free(certificate);
    PKCS12_free(p12);
    return key;
}

QByteArray plainSign(EVP_PKEY *key, const QByteArray &message)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char *>(message.constData()),
                   message.size());
    QByteArray signature(int(size), Qt::Uninitialized);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(message.constData()), message.size());
    EVP_MD_CTX_free(context);
    return signature;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!qgetenv("BENCH_DEBUG").isEmpty())
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler(dropMessages);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("company.pfx"));
    TestCertificate::instance().writePkcs12(file, QString());
    OpenSSLCipher cipher;
    cipher.setCertificate(file);
    if (!cipher.isValid() || !DocumentDatabase::loadSharedModels()) {
        std::fprintf(stderr, "no signer or no database\n");
        return 1;
    }
    LinesFixture::openModels();
    Document document;
    for (int id = 1; id <= kLines; ++id) {
        LinesFixture::article(id, 1 + id % 97 / 10.0, id % 3 ? 21 : 7);
        document.documentItemModel->add(LinesFixture::line(id, 1 + id % 4));
    }
    document.setIssueDate(QDateTime::currentDateTime());
    EFIClient client;
    client.setCompany(QStringLiteral("02345678"));
    client.setStore(QStringLiteral("bb123bb123"));
    client.setDevice(QStringLiteral("cc123cc123"));
    client.setSoftware(QStringLiteral("ss123ss123"));
    EVP_PKEY *key = plainKey(file);

    qint64 ours = 0;
    qint64 building = 0;
    qint64 signing = 0;
    qint64 getters = 0;
    qint64 plain = 0;
    QByteArray line;
    QByteArray signedInfo;
    qint64 size = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        client.startDocument();
        client.invoiceRequest(&document);
        const qint64 built = timer.nsecsElapsed();
        client.signRequest();
        const qint64 signedAt = timer.nsecsElapsed();
        client.envelopeDocument();
        size = client.requestBody().size();
        ours += timer.nsecsElapsed();
        building += built;
        signing += signedAt - built;
        if (line.isEmpty()) {
            const QDomElement invoice = client.requestElement().firstChildElement(QStringLiteral("Invoice"));
            line = QStringLiteral("02345678|%1|0|bb123bb123|cc123cc123|ss123ss123|%2")
                       .arg(invoice.attribute(QStringLiteral("IssueDateTime")),
                            invoice.attribute(QStringLiteral("TotPrice")))
                       .toUtf8();
            signedInfo = client.signedInfo;
        }
        timer.restart();
        double sink = 0;
        for (Record *row : qAsConst(document.documentItemModel->rows)) {
            auto *l = static_cast<DocumentItem *>(row);
            sink += l->quantity() + l->priceTaxFree() + l->discount() + l->itemTaxPercent() + l->taxValue() + l->total()
                + (l->item() ? l->item()->measure().size() : 0);
        }
        getters += timer.nsecsElapsed();
        if (sink < 0)
            std::printf("-");
        timer.restart();
        plainSign(key, line);
        plainSign(key, signedInfo);
        plain += timer.nsecsElapsed();
    }
    EVP_PKEY_free(key);
    const double oursMs = ours / 1e6 / kRounds;
    const double plainMs = plain / 1e6 / kRounds;
    std::printf("RegisterInvoiceRequest of %d lines (%lld bytes): %.2f ms; two bare RSA-SHA256 signatures: %.2f ms; "
                "ratio %.1f (target <= 5)\n",
                kLines, static_cast<long long>(size), oursMs, plainMs, oursMs / plainMs);
    std::printf("of which building the request %.2f ms (reading the line figures alone %.2f ms), digesting and "
                "signing %.2f ms\n",
                building / 1e6 / kRounds, getters / 1e6 / kRounds, signing / 1e6 / kRounds);
    if (size == 0 || signedInfo.isEmpty())
        BenchSetup::fail("no signed request was made");
    return BenchSetup::exitStatus();
}
