// What building an e-fiscal receipt costs: a 300-line receipt with discounts, two tax rates,
// an exempt line, two payments and its QR picture built by the receipt printer, against the
// time its bytes take on a 115,200-baud 8N1 line (10 bits a byte), both in the same run.
// Debug lines are dropped; the median of the rounds counts. Prints the figures; not a test.
// Target: at most 5 % of the wire time.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "fiscal/efi/efithermalprinter.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const int kReceiptLines = BenchSetup::sized(300, 10);
const int kReceiptRounds = BenchSetup::sized(15, 1);
constexpr double kBaud = 115200;

void dropReceiptMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropReceiptMessages);
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!EngineDatabase::prepare()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    CorvalenFiscalizer efi;
    efi.setCompany(QStringLiteral("F5"));
    efi.setStore(QStringLiteral("bb123bb123"));
    efi.setDevice(QStringLiteral("cc123cc123"));
    efi.setSoftware(QStringLiteral("ss123ss123"));

    Document document;
    document.setTypeId(1);
    document.insert(QStringLiteral("code"), QStringLiteral("1-00042"));
    document.setCompanyId(5);
    document.setSupplierId(1);
    document.setCustomerId(6);
    document.setUserId(6);
    document.setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
    for (int i = 0; i < kReceiptLines; ++i) {
        DocumentItem *line = EngineDatabase::line(1 + i % 3, 1 + i % 4);
        if (i % 10 == 0) {
            line->insert(QStringLiteral("discount"), 0.5);
            line->insert(QStringLiteral("discount_percent"), 5);
        }
        if (i % 50 == 0)
            line->setTaxExemptId(3);
        document.documentItemModel->add(line);
    }
    document.documentPaymentModel->add(DocumentDatabase::payment(1, 100));
    document.documentPaymentModel->add(DocumentDatabase::payment(3, document.total() - 100));
    document.fiscal->setNumber(QStringLiteral("bb123bb123/42/2026/cc123cc123"));
    document.fiscal->setSignature(QStringLiteral("0123456789abcdef0123456789abcdef"));
    document.fiscal->setCode(QStringLiteral("aaaabbbb-cccc-dddd-eeee-ffff00001111"));
    document.fiscal->setUrl(QStringLiteral("https://verify.test/ic#verify?iic=0123456789abcdef0123456789abcdef"
                                           "&tin=02345678&crtd=2026-12-17T09:30:00+01:00&ord=42&bu=bb123bb123"
                                           "&cr=cc123cc123&sw=ss123ss123&prc=1234.50"));

    EFIThermalPrinter printer;
    qint64 size = 0;
    QObject::connect(&printer, &TicketPrinter::sent, [&size](const QByteArray &bytes) { size = bytes.size(); });
    std::vector<double> seconds;
    for (int round = 0; round < kReceiptRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        printer.printDocument(&document, true);
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double wire = size * 10 / kBaud;
    std::printf("e-fiscal receipt of %d lines with its QR picture: %lld bytes\n", kReceiptLines,
                static_cast<long long>(size));
    std::printf("built in %.2f ms (median of %d, best %.2f ms); %.1f ms on a 115200-baud line\n", median * 1e3,
                kReceiptRounds, seconds.front() * 1e3, wire * 1e3);
    std::printf("ratio %.2f %% of the wire time (target 5 %%)\n", median / wire * 100);
    if (size == 0)
        BenchSetup::fail("the printer sent nothing");
    return BenchSetup::exitStatus();
}
