// The e-fiscal receipt printer: a sale registered with the fake tax service and printed
// by the POS engine onto a pseudo terminal, decoded from the paper (text, QR code read back
// by zbarimg or stored natively, cut and drawer); the receipt's text at two paper widths;
// the fiscal block's variants; header lookups, pictures, the preview and bad input.
#include "efiservice.h"
#include "enginedatabase.h"
#include "fiscal/efi/efithermalprinter.h"
#include "gui/modaldialog.h"
#include "gui/receiptform.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/escpospaper.h"
#include "sim/ptydevice.h"
#include "sim/taxservicesim.h"
#include "tempworkdir.h"
#include "trade/partners/contact.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {
QVariantList efiRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

/// What zbarimg reads from `image` given a quiet zone; a missing tool fails.
QString zbarText(const QImage &image, const QTemporaryDir &dir)
{
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    if (!EscPosPaper::savePng(image, png))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not run: %1>").arg(zbar.errorString());
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

/// Every `sent` of a printer, in order.
struct SentBytes
{
    explicit SentBytes(TicketPrinter &printer)
    {
        QObject::connect(&printer, &TicketPrinter::sent, [this](const QByteArray &bytes) { sent << bytes; });
    }
    QList<QByteArray> sent;
};

/// The receipt's lines down to its first separator, the same at every width.
QStringList receiptHead()
{
    return {"Kelvora d.o.o.", "", "F5", "Prodavnica", "", "PJ/ENU: bb123bb123/cc123cc123", "",
            "RAČUN: 1-00042", "Datum: 2026-12-17T09:30:15", "Kupac: Petar Petrovic", "PIB kupca: P6",
            "Preuzeo: Markop Markovic"};
}

QString efiText(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

class TestEfiReceipt : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    OpenSSLCipher *m_cipher = nullptr;
    TaxServiceSim *m_service = nullptr;
    std::unique_ptr<LogCapture> m_log;
    bool m_acceptPreview = true;
    int m_previews = 0;

    /// The receipt figures' document: a sale to a customer with a contact, lines with a
    /// discount, a surcharge and a tax exemption, cash with change and a card.
    static void fill(Document &document)
    {
        document.setTypeId(1);
        document.insert(QStringLiteral("number"), 42);
        document.insert(QStringLiteral("code"), QStringLiteral("1-00042"));
        document.setCompanyId(EngineDatabase::kCompanyId);
        document.setSupplierId(EngineDatabase::kStoreId);
        document.setCustomerId(6);
        document.setUserId(6);
        document.setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15)));
        auto *contact = new Contact;
        contact->setName(QStringLiteral("Marko\x1b\x70 Markovic"));
        document.setContact(contact);
        DocumentItem *coffee = EngineDatabase::line(1, 2);
        coffee->insert(QStringLiteral("discount"), 0.7);
        coffee->insert(QStringLiteral("discount_percent"), 10);
        document.documentItemModel->add(coffee);
        DocumentItem *water = EngineDatabase::line(2, 1);
        water->insert(QStringLiteral("discount"), -0.3);
        water->insert(QStringLiteral("discount_percent"), -10);
        document.documentItemModel->add(water);
        DocumentItem *service = EngineDatabase::line(3, 1);
        service->setTaxExemptId(3);
        service->setDescription(QStringLiteral("Usluga održavanja rashladnih uređaja u poslovnom prostoru"));
        document.documentItemModel->add(service);
        DocumentPayment *cash = DocumentDatabase::payment(1, 15);
        cash->setReceived(20);
        document.documentPaymentModel->add(cash);
        document.documentPaymentModel->add(DocumentDatabase::payment(EngineDatabase::kCard, document.total() - 15));
        document.fiscal->setNumber(QStringLiteral("bb123bb123/42/2026/cc123cc123"));
        document.fiscal->setSignature(QStringLiteral("0123456789abcdef0123456789abcdef"));
        document.fiscal->setCode(QStringLiteral("aaaabbbb-cccc-dddd-eeee-ffff00001111"));
        document.fiscal->setUrl(QStringLiteral("https://verify.test/ic#verify?iic=0123456789abcdef0123456789abcdef"));
    }

private slots:
    void initTestCase()
    {
        EfiService::fixTimeZone();
        m_cipher = EfiService::companySigner(m_dir, this);
        QVERIFY(m_cipher);
        m_service = EfiService::startService(this);
        QVERIFY(m_service);
        QVERIFY(EngineDatabase::startTestProgram());
        const auto answer = [this](QDialog *dialog) {
            if (qobject_cast<ReceiptForm *>(dialog)) {
                ++m_previews;
                return int(m_acceptPreview ? QDialog::Accepted : QDialog::Rejected);
            }
            return int(qobject_cast<QMessageBox *>(dialog) ? QDialog::Accepted : QDialog::Rejected);
        };
        Baza::setDialogRunner(answer);
        ModalDialog::setRunner(answer);
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_acceptPreview = true;
        m_previews = 0;
    }
    void cleanup()
    {
        m_log.reset();
        Fiscalizer::one = nullptr;
        Object::objectMap.remove(QStringLiteral("/fp"));
        SystemClock::setFixed(EngineDatabase::now());
    }
    void cleanupTestCase()
    {
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // A sale registered with the tax service is printed by the engine without preview onto
    // the printer's serial line; the paper carries the document's figures and codes, and
    // its QR code reads back as the verification link.
    void saleRegisteredAndPrinted_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<int>("qrMode");
        QTest::newRow("sqlite, QR picture") << TestDatabase::SQLite << 0;
        QTest::newRow("mariadb, QR picture") << TestDatabase::MariaDB << 0;
        QTest::newRow("sqlite, printer's QR") << TestDatabase::SQLite << 1;
    }
    void saleRegisteredAndPrinted()
    {
        QFETCH(int, qrMode);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        EFIClient client;
        EfiService::configure(client, *m_service);
        EFIThermalPrinter printer;
        printer.setObjectName(QStringLiteral("fp"));
        printer.setQrMode(qrMode);
        Object::registerObject(QStringLiteral("/fp"), &printer);
        PtyDevice device;
        QVERIFY(device.create());
        SerialPort serial;
        serial.setAddress(device.portPath());
        serial.open();
        QVERIFY(serial.isOpen());
        connect(&printer, &TicketPrinter::sent, &serial, &SerialPort::write);
        PosCore core;
        core.setPrinter(QStringLiteral("/fp"));
        QCOMPARE(core.documentPrinter(), static_cast<DocumentPrinter *>(&printer));

        Document document;
        document.init();
        document.setTypeId(1);
        document.setUserId(1);
        document.setSupplierId(EngineDatabase::kStoreId);
        document.setCompanyId(EngineDatabase::kCompanyId);
        document.documentItemModel->add(EngineDatabase::line(1, 2));
        document.documentItemModel->add(EngineDatabase::line(2, 1));
        document.documentPaymentModel->add(DocumentDatabase::payment(1, 10));
        QVERIFY(document.dbSave());
        QVERIFY(core.completeDocument(&document));
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        QCOMPARE(m_previews, 0);
        // The drawer kick ends the receipt.
        QVERIFY(device.waitForReceived(QByteArray::fromHex("1b703032c8"), 10000));

        const QVariantList stored = efiRow(
            QStringLiteral("SELECT f.url, f.number, f.signature, f.code FROM fiscal f WHERE f.id = %1").arg(document.id()));
        const QString url = stored.value(0).toString();
        QVERIFY(url.startsWith(QStringLiteral("https://verify.test/ic#verify?iic=")));
        EscPosPaper paper;
        paper.feed(device.received());
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        QCOMPARE(paper.partialCuts, 1);
        QCOMPARE(paper.drawerKicks, 1);
        if (qrMode == 0) {
            QCOMPARE(paper.images.size(), 1);
            QCOMPARE(zbarText(paper.images.first(), m_dir), url);
        } else {
            QVERIFY(paper.images.isEmpty());
            QCOMPARE(paper.qrCodes, QList<QByteArray>{url.toUtf8()});
        }
        QVERIFY(paper.lines.contains(QStringLiteral("BROJ: ") + stored.value(1).toString()));
        QVERIFY(paper.lines.contains(QStringLiteral("IKOF: ") + stored.value(2).toString()));
        QVERIFY(paper.lines.contains(QStringLiteral("JIKR: ") + stored.value(3).toString()));
        // The paper says what the text copy says, the QR code's line apart.
        QString copy = printer.printedText;
        copy.remove(url + QLatin1Char('\n'));
        QCOMPARE(efiText(paper.lines) + paper.pending(), copy + QLatin1Char('\n'));
    }

    // The receipt's whole text at both paper widths.
    void receiptText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // The contact's ESC p (a drawer kick) arrives as its printable "p" alone.
        QTest::newRow("48") << 48 << efiText(receiptHead() + QStringList{
            "------------------------------------------------",
            "Kafa",
            " 2.000 x 3.50 (-10%)                        6.30",
            "Voda",
            " 1.000 x 3.00(+10%)                         3.30",
            "Usluga održavanja rashladnih uređaja u poslovnom prostoru",
            " 1.000 x 8.26                               8.26",
            "................................................",
            "Bez popusta:                               18.26",
            "Popust:                                    -0.40",
            "------------------------------------------------",
            "Stopa  EX.                       Porez    Promet",
            "21.00%                            1.09      6.30",
            " 0.00% VAT_EX                     0.00      8.26",
            " 7.00%                            0.22      3.30",
            "................................................",
            "Ukupno:                           1.31     17.86",
            "------------------------------------------------",
            "Gotovina:                                  20.00",
            " - KUSUR:                                  -5.00",
            "Kartica:                                    2.86",
            "Ukupno:                                    17.86",
            "------------------------------------------------",
            "https://verify.test/ic#verify?iic=0123456789abcdef0123456789abcdef",
            "",
            "BROJ: bb123bb123/42/2026/cc123cc123",
            "IKOF: 0123456789abcdef0123456789abcdef",
            "JIKR: aaaabbbb-cccc-dddd-eeee-ffff00001111",
            "Operater:  Petar Petrovic",
            "Štampano: 2026-12-17T10:00:00",
            "Softver:  ss123ss123 kelvora.me",
            "", "", ""});
        QTest::newRow("32") << 32 << efiText(receiptHead() + QStringList{
            "--------------------------------",
            "Kafa",
            " 2.000 x 3.50 (-10%)        6.30",
            "Voda",
            " 1.000 x 3.00(+10%)         3.30",
            "Usluga održavanja rashladnih uređaja u poslovnom prostoru",
            " 1.000 x 8.26               8.26",
            "................................",
            "Bez popusta:               18.26",
            "Popust:                    -0.40",
            "--------------------------------",
            "Stopa  EX.       Porez    Promet",
            "21.00%            1.09      6.30",
            " 0.00% VAT_EX     0.00      8.26",
            " 7.00%            0.22      3.30",
            "................................",
            "Ukupno:           1.31     17.86",
            "--------------------------------",
            "Gotovina:                  20.00",
            " - KUSUR:                  -5.00",
            "Kartica:                    2.86",
            "Ukupno:                    17.86",
            "--------------------------------",
            "https://verify.test/ic#verify?iic=0123456789abcdef0123456789abcdef",
            "",
            "BROJ: bb123bb123/42/2026/cc123cc123",
            "IKOF: 0123456789abcdef0123456789abcdef",
            "JIKR: aaaabbbb-cccc-dddd-eeee-ffff00001111",
            "Operater: ",
            "          Petar Petrovic",
            "Štampano: 2026-12-17T10:00:00",
            "Softver:  ss123ss123",
            "          kelvora.me",
            "", "", ""});
    }
    void receiptText()
    {
        QFETCH(int, width);
        QFETCH(QString, expected);
        ENGINE_SQLITE();
        EFIClient client;
        EfiService::configure(client, *m_service);
        EFIThermalPrinter printer;
        printer.setTextWidth(width);
        SentBytes out(printer);
        Document document;
        fill(document);
        printer.printDocument(&document, true);
        QCOMPARE(out.sent.size(), 1);
        QCOMPARE(printer.printedText, expected);
    }

    // The fiscal block: number or amount, issuer code with the fiscal code, or the device
    // code, or "NIJE FISKALIZOVAN"; no QR code without a link.
    void fiscalBlock_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("bold");
        QTest::newRow("registered") << "N/1" << 0.0 << "SIG" << "FIC" << "https://v.test/?iic=SIG"
                                    << "https://v.test/?iic=SIG\n\nBROJ: N/1\nIKOF: SIG\nJIKR: FIC\n" << "";
        QTest::newRow("signed, not registered") << "N/1" << 0.0 << "SIG" << "" << "https://v.test/?iic=SIG"
                                                << "https://v.test/?iic=SIG\n\nBROJ: N/1\nIKOF: SIG\nJIKR: \n" << "";
        QTest::newRow("device code") << "N/1" << 0.0 << "" << "FC-77" << "" << "\nBROJ: N/1\nFCDC: FC-77\n" << "";
        QTest::newRow("nothing") << "" << 0.0 << "" << "" << "" << "\nFCDC: NIJE FISKALIZOVAN\n" << "";
        QTest::newRow("deposit") << "" << 100.0 << "SIG" << "FIC" << ""
                                 << "\nIznos: 100.00\nIKOF: SIG\nJIKR: FIC\n" << "\nIznos: 100.00";
    }
    void fiscalBlock()
    {
        QFETCH(QString, number);
        QFETCH(double, amount);
        QFETCH(QString, signature);
        QFETCH(QString, code);
        QFETCH(QString, url);
        QFETCH(QString, block);
        QFETCH(QString, bold);
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        SentBytes out(printer);
        Document document;
        document.setTypeId(9);
        document.fiscal->setNumber(number);
        document.fiscal->setAmount(amount);
        document.fiscal->setSignature(signature);
        document.fiscal->setCode(code);
        document.fiscal->setUrl(url);
        printer.printDocument(&document, true);
        const QString separator = QString(48, QLatin1Char('-')) + QLatin1Char('\n');
        const QString text = printer.printedText;
        QVERIFY2(text.contains(separator + block + QStringLiteral("Štampano: ")), qPrintable(text));
        // Without lines nor total: no tax table and no total line, the separator stays.
        QVERIFY(!text.contains(QStringLiteral("Stopa")));
        QVERIFY(!text.contains(QStringLiteral("Ukupno")));
        QCOMPARE(text.count(separator), 1);
        EscPosPaper paper;
        paper.feed(out.sent.value(0));
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        QCOMPARE(paper.images.size(), url.isEmpty() ? 0 : 1);
        QCOMPARE(paper.boldTexts.contains(bold), !bold.isEmpty());
    }

    // 0.61 and 0.20 of tax print a total of 0.81, what the service gets as the invoice's
    // VAT, not the 0.80 of the unrounded amounts.
    void taxTotalAddsUpThePrintedRows()
    {
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        Document document;
        document.documentItemModel->add(EngineDatabase::line(1, 1));
        document.documentItemModel->add(EngineDatabase::line(2, 1));
        printer.printDocument(&document, true);
        const QString rows = QStringLiteral("21.00%                            0.61      3.50\n"
                                            " 7.00%                            0.20      3.00\n"
                                            "................................................\n"
                                            "Ukupno:                           0.81      6.50\n");
        QVERIFY2(printer.printedText.contains(rows), qPrintable(printer.printedText));
    }

    // Exempt lines group by their item's tax percent as well as by the exemption code: two
    // rows at rate 0.00 with the same code.
    void exemptRowsKeepTheirPercentsApart()
    {
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        Document document;
        for (int itemId : {1, 2}) {
            DocumentItem *exempt = EngineDatabase::line(itemId, 1);
            exempt->setTaxExemptId(3);
            document.documentItemModel->add(exempt);
        }
        printer.printDocument(&document, true);
        // An exempt line is sold at its price without the tax.
        const QString rows = QStringLiteral(" 0.00% VAT_EX                     0.00      2.89\n"
                                            " 0.00% VAT_EX                     0.00      2.80\n");
        QVERIFY2(printer.printedText.contains(rows), qPrintable(printer.printedText));
    }

    // Discount percentages in the 'g' form, and where the operator's name goes.
    void lineAndFooterEdges()
    {
        ENGINE_SQLITE();
        EFIClient client;
        EfiService::configure(client, *m_service);
        EFIThermalPrinter printer;
        Document document;
        DocumentItem *free = EngineDatabase::line(2, 1);
        free->insert(QStringLiteral("discount"), 3);
        free->insert(QStringLiteral("discount_percent"), 100);
        document.documentItemModel->add(free);
        printer.printDocument(&document, true);
        QVERIFY2(printer.printedText.contains(QStringLiteral(" 1.000 x 3.00 (-1e+02%)")), qPrintable(printer.printedText));

        const auto operatorLine = [&](int length, const QString &first = QString()) {
            Subject user;
            user.insert(QStringLiteral("name"), first + QString(length, QLatin1Char('n')));
            user.insert(QStringLiteral("vat"), QStringLiteral("op1"));
            printer.printedText.clear();
            printer.footerData(&user);
            return printer.printedText.section(QLatin1Char('\n'), 0, 1);
        };
        QCOMPARE(operatorLine(27), QStringLiteral("Operater: op1 ") + QString(27, 'n') + "\nŠtampano: 2026-12-17T10:00:00");
        QCOMPARE(operatorLine(28), QStringLiteral("Operater: op1\n") + QString(10, ' ') + QString(28, 'n'));
        QCOMPARE(operatorLine(39), QStringLiteral("Operater: op1\n") + QString(9, ' ') + QString(39, 'n'));
        // Laid out as printed: a Cyrillic letter the table lacks takes the two of its stand-in.
        printer.loadTextCodec();
        QCOMPARE(operatorLine(26, QString::fromUtf8("Љ")),
                 QStringLiteral("Operater: op1\n") + QString(10, ' ') + QStringLiteral("Lj") + QString(26, 'n'));
    }

    // The header finds the company and store through the e-fiscal fiscaliser's codes;
    // without that fiscaliser it marks the missing company and leaves the codes out.
    void headerLookups()
    {
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        printer.setObjectName(QStringLiteral("fp"));
        printer.headerData(nullptr, nullptr);
        QCOMPARE(printer.printedText, QStringLiteral("!!!!!!!!\n\n\n"));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("fp EFI nije pronađen")));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije postavljen magacin")));

        CorvalenFiscalizer efi;
        efi.setCompany(QStringLiteral("F5"));
        efi.setStore(QStringLiteral("S-1"));
        efi.setDevice(QStringLiteral("D-1"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE subject SET vat = 'S-1', address = 'Ulica 1' WHERE id = 2")));
        SubjectModel::instance()->loadTable();
        printer.printedText.clear();
        printer.headerData(nullptr, nullptr);
        QCOMPARE(printer.printedText,
                 QStringLiteral("Kelvora d.o.o.\n\nF5\nProdavnica\nUlica 1\nPJ/ENU: S-1/D-1\n\n"));
    }

    // Pictures from the working directory at the top and bottom, in both image modes; a
    // picture that does not decode prints as an empty one.
    void pictures_data()
    {
        QTest::addColumn<int>("imageMode");
        QTest::addColumn<bool>("broken");
        QTest::newRow("bands") << 27 << false;
        QTest::newRow("raster") << 29 << false;
        QTest::newRow("broken header") << 27 << true;
    }
    void pictures()
    {
        QFETCH(int, imageMode);
        QFETCH(bool, broken);
        ENGINE_SQLITE();
        TempWorkDir work;
        QVERIFY(QDir().mkpath(QStringLiteral("data/fiscal")));
        QImage logo(200, 50, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter(&logo).fillRect(0, 0, 100, 50, Qt::black);
        if (broken) {
            QFile file(EFIThermalPrinter::headerImagePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        } else {
            QVERIFY(logo.save(EFIThermalPrinter::headerImagePath));
        }
        QVERIFY(logo.save(EFIThermalPrinter::footerImagePath));
        EFIThermalPrinter printer;
        printer.setImageMode(imageMode);
        SentBytes out(printer);
        Document document;
        printer.printDocument(&document, true);
        EscPosPaper paper;
        paper.feed(out.sent.value(0));
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        QCOMPARE(paper.images.size(), 2);
        QCOMPARE(paper.images.first().width() == 0, broken);
        const QImage footer = paper.images.last();
        QVERIFY(footer.width() >= 576);
        // Scaled to the paper's width: the black left half prints, the transparent half is paper.
        QCOMPARE(footer.pixelColor(100, 20), QColor(Qt::black));
        QCOMPARE(footer.pixelColor(400, 20), QColor(Qt::white));
        QCOMPARE(paper.partialCuts, 1);
    }

    // A reprint asks first: a refused preview sends nothing, an accepted one the receipt.
    void previewDecides()
    {
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        printer.setObjectName(QStringLiteral("fp"));
        SentBytes out(printer);
        Document document;
        fill(document);
        m_acceptPreview = false;
        printer.printDocument(&document, false);
        QCOMPARE(m_previews, 1);
        QVERIFY(out.sent.isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("fp Korisnik nije potvrdio štampu")));
        QVERIFY(printer.printedText.contains(QStringLiteral("Kafa")));
        m_acceptPreview = true;
        printer.printDocument(&document, false);
        QCOMPARE(m_previews, 2);
        QCOMPARE(out.sent.size(), 1);
    }

    // Data with control characters, missing references and odd lines print as text only.
    void badInput()
    {
        ENGINE_SQLITE();
        EFIThermalPrinter printer;
        SentBytes out(printer);
        Document document;
        document.insert(QStringLiteral("type_id"), QVariant());
        document.setUserId(99);
        DocumentItem *odd = EngineDatabase::line(1, -2);
        odd->setDescription(QString::fromLatin1("Ka\0fa\x1b\x70\x30\x32\xc8 \x1d\x56\x30", 16));
        document.documentItemModel->add(odd);
        DocumentItem *empty = EngineDatabase::line(2, 1);
        empty->setDescription(QString());
        empty->insert(QStringLiteral("item_id"), QVariant());
        document.documentItemModel->add(empty);
        document.documentItemModel->add(EngineDatabase::line(2, 1));
        static_cast<DocumentItem *>(document.documentItemModel->rows.last())->setDescription(QString(500, 'x'));
        auto *untyped = DocumentDatabase::payment(1, 5);
        untyped->insert(QStringLiteral("payment_type_id"), 99);
        document.documentPaymentModel->add(untyped);
        document.fiscal->setUrl(QString(5000, 'u'));
        printer.printDocument(&document, true);
        QCOMPARE(out.sent.size(), 1);
        EscPosPaper paper;
        paper.feed(out.sent.first());
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        QCOMPARE(paper.drawerKicks, 1);
        QCOMPARE(paper.cuts + paper.partialCuts, 1);
        // The text goes in the printer's table 18 (PC852), which has no "È": it prints as
        // whatever that code page makes of it, never as a command.
        QTextCodec *table = QTextCodec::codecForName("IBM852");
        QVERIFY(table);
        const QString kicked = table->toUnicode(table->fromUnicode(QStringLiteral("\u00c8")));
        QVERIFY2(paper.lines.contains(QStringLiteral("Kafap02") + kicked + QStringLiteral(" V0")),
                 qPrintable(paper.lines.join("|")));
        QVERIFY2(paper.lines.contains(QStringLiteral(": ")), qPrintable(paper.lines.join("|")));
        QVERIFY(paper.lines.contains(QString(500, 'x')));
        QVERIFY(paper.lines.contains(QStringLiteral(":                                           5.00")));
        QVERIFY(!printer.printedText.contains(QStringLiteral("Operater")));
        QVERIFY(printer.printedText.contains(QStringLiteral(" -2.000 x 3.50")));
    }
};

QTEST_MAIN(TestEfiReceipt)
#include "tst_efireceipt.moc"
