// What the shipped scenarios' receipt and ticket printers put on paper, read back as the
// printer reads it, in the character table the printout selects: every Serbian letter prints
// as itself, and no line runs past the printer's width. The printers are made and set as the
// scenario's rows say; the shop's names carry the letters.
#include "bazatestdatabase.h"
#include "fiscal/efi/efithermalprinter.h"
#include "fiscal/tickets/epson.h"
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "sim/escpospaper.h"
#include "testdatabase.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

// Named: the tests of this folder are compiled together.
namespace scenarioprintouts {
const QString kCompany = QStringLiteral("Šćepanović i Đurđević d.o.o.");
const QString kAddress = QStringLiteral("Čeline bb, Žabljak");
const QString kStore = QStringLiteral("Prodavnica Ćirilo");
const QString kLine = QStringLiteral("Čokolada s lješnicima, žuti đumbir");
const QString kLetters = QStringLiteral("ČčĆćŠšŽžĐđ");

// The shop's own names, as its installer's form would have them: the company and its store
// of the scenario's subject rows renamed on top.
bool giveTheShopSerbianNames()
{
    QSqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("UPDATE subject SET name = ?, address = ? WHERE id = ?"));
    for (const auto &row : {qMakePair(1, kCompany), qMakePair(2, kStore)}) {
        query.addBindValue(row.second);
        query.addBindValue(kAddress);
        query.addBindValue(row.first);
        if (!query.exec())
            return false;
    }
    SubjectModel::instance()->loadTable();
    return true;
}

// The printer of the scenario's object `path`, of the class its row names, with the
// settings its property rows give (values decoded as the configuration loader decodes them;
// calls and wiring left out).
TicketPrinter *printerOf(const QString &path, QString *className)
{
    QSqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT o.class, p.name, p.value FROM object o LEFT JOIN object_property p"
                                 " ON p.object_id = o.id WHERE o.path = ? ORDER BY p.id"));
    query.addBindValue(path);
    if (!query.exec() || !query.next())
        return nullptr;
    *className = query.value(0).toString();
    TicketPrinter *printer = nullptr;
    if (*className == QLatin1String("EFIThermalPrinter"))
        printer = new EFIThermalPrinter;
    else if (*className == QLatin1String("Epson"))
        printer = new Epson;
    if (!printer)
        return nullptr;
    do {
        const QString name = query.value(1).toString();
        if (name.isEmpty() || name.contains(QLatin1Char('(')) || name == QLatin1String("localPrinter"))
            continue;
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(query.value(2).toString().toUtf8()));
        if (!printer->setProperty(name.toLatin1().constData(), value))
            printer->setProperty(name.toLatin1().constData(), value.toInt());
    } while (query.next());
    return printer;
}

// A sale of one line with the letters, paid in the scenario's first way of paying.
void fillReceipt(Document &document)
{
    document.setTypeId(1);
    document.insert(QStringLiteral("code"), QStringLiteral("1-00007"));
    document.setCompanyId(1);
    document.setSupplierId(2);
    document.setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
    auto *line = new DocumentItem;
    line->setDescription(kLine);
    line->insert(QStringLiteral("quantity"), 1);
    line->setPrice(2.5);
    line->insert(QStringLiteral("total"), 2.5);
    document.documentItemModel->add(line);
    auto *paid = new DocumentPayment;
    paid->setPaymentType(static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(1)));
    paid->setPrice(2.5);
    paid->setReceived(2.5);
    document.documentPaymentModel->add(paid);
}

// A car park's entry as the controller hands it to the ticket printer.
QSqlRecord parkingEntry()
{
    QSqlRecord record;
    const QList<QPair<QString, QVariant>> fields = {{QStringLiteral("id"), 17},
                                                    {QStringLiteral("issue_date"), QStringLiteral("2026-12-17 09:30:00")},
                                                    {QStringLiteral("barcode"), QStringLiteral("000017")}};
    for (const auto &field : fields) {
        record.append(QSqlField(field.first, field.second.type()));
        record.setValue(field.first, field.second);
    }
    return record;
}

// Every text character is a letter of the alphabets the shops write in, a digit, a sign of
// the receipts, or a blank: what a table mismatch prints ("─î", "┼á") is none of them.
QString foreignSigns(const QStringList &lines)
{
    QString found;
    for (const QString &line : lines) {
        for (const QChar c : line) {
            if ((c.unicode() >= 0x20 && c.unicode() < 0x7F) || kLetters.contains(c))
                continue;
            found += c;
        }
    }
    return found;
}
} // namespace scenarioprintouts

class TestScenarioPrintouts : public QObject
{
    Q_OBJECT

private slots:
    // Every question and preview is answered yes.
    void initTestCase()
    {
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Accepted); });
    }
    void cleanupTestCase()
    {
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
    }

    void lettersPrintAsLettersWithinTheWidth_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("printout");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("expected");
        const QStringList receipt = {scenarioprintouts::kCompany, scenarioprintouts::kAddress, scenarioprintouts::kStore,
                                     scenarioprintouts::kLine};
        QTest::newRow("pos-demo, SQLite, receipt") << TestDatabase::SQLite << "pos-demo" << "receipt"
                                                    << "EFIThermalPrinter" << receipt;
        QTest::newRow("pos-demo, MariaDB, receipt") << TestDatabase::MariaDB << "pos-demo" << "receipt"
                                                     << "EFIThermalPrinter" << receipt;
        QTest::newRow("pos-demo, SQLite, report") << TestDatabase::SQLite << "pos-demo" << "report" << "EFIThermalPrinter"
                                                   << QStringList{"SUMARNI FISKALNI IZVJEŠTAJ"};
        QTest::newRow("parking, MariaDB, ticket") << TestDatabase::MariaDB << "parking" << "ticket" << "Epson"
                                                   << QStringList{"PARKING", "Ulaznica 17", "CUVATI DO IZLAZA"};
    }
    void lettersPrintAsLettersWithinTheWidth()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, scenario);
        QFETCH(QString, printout);
        QFETCH(QString, className);
        QFETCH(QStringList, expected);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(scenario));
        QVERIFY(scenarioprintouts::giveTheShopSerbianNames());
        QString made;
        std::unique_ptr<TicketPrinter> printer(
            scenarioprintouts::printerOf(printout == QLatin1String("ticket") ? QStringLiteral("/ticket") : QStringLiteral("/fp"), &made));
        QCOMPARE(made, className);
        QVERIFY(printer);
        QList<QByteArray> sent;
        connect(printer.get(), &TicketPrinter::sent, [&sent](const QByteArray &bytes) { sent << bytes; });
        LogCapture log;
        log.setQuiet(true);
        QByteArray paperBytes;
        if (printout == QLatin1String("receipt")) {
            Document document;
            scenarioprintouts::fillReceipt(document);
            static_cast<EFIThermalPrinter *>(printer.get())->printDocument(&document, true);
            paperBytes = sent.value(0);
        } else if (printout == QLatin1String("report")) {
            static_cast<EFIThermalPrinter *>(printer.get())->printReport(QDateTime(QDate(2026, 12, 17), QTime(0, 0)),
                                                                        QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
            paperBytes = sent.value(0);
        } else {
            printer->printTicket(scenarioprintouts::parkingEntry());
            // The printer says it is ready; the ticket then goes, the paper question behind it.
            printer->read(QByteArray(1, '\x16'));
            paperBytes = sent.value(1);
            QVERIFY(paperBytes.endsWith("\x1d\x72\x01"));
            paperBytes.chop(3);
        }
        QVERIFY(!paperBytes.isEmpty());
        EscPosPaper paper;
        paper.feed(paperBytes);
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        const QStringList lines = paper.lines + QStringList{paper.pending()};
        for (const QString &text : expected) {
            bool found = false;
            for (const QString &line : lines)
                found = found || line.contains(text);
            QVERIFY2(found, qPrintable(text + QStringLiteral(" not on:\n") + lines.join(QLatin1Char('\n'))));
        }
        QCOMPARE(scenarioprintouts::foreignSigns(lines), QString());
        for (const QString &line : lines)
            QVERIFY2(line.size() <= printer->textWidth(), qPrintable(line));
        // The scenario names the code page beside the table, so no reader has to guess.
        QCOMPARE(printer->codePage(), 18);
        QCOMPARE(printer->textEncoding(), QStringLiteral("IBM852"));
    }
};

QTEST_MAIN(TestScenarioPrintouts)
#include "tst_scenarioprintouts.moc"
