// Ticket templates filled from a database row or a JSON object, as the printer receives
// them over a pseudo terminal.
#include "fiscal/tickets/ticketprinter.h"

#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

namespace {
// Builds a record as a query would return it, with the fields in the order given. Each field takes
// its type from its value.
QSqlRecord row(const QList<QPair<QString, QVariant>> &fields)
{
    QSqlRecord record;
    for (const auto &field : fields) {
        QSqlField f(field.first, field.second.type());
        f.setValue(field.second);
        record.append(f);
    }
    return record;
}
} // namespace

// A template is stored with setTicketData(), then printTicket() decodes its percent escapes, fills
// the placeholders and sends the result. Rows and JSON objects are filled differently: a row's
// letters stay as they are, while a JSON member's letters are changed to a 7-bit set. Some tests
// read the bytes from a pseudo terminal, others take them from the sent signal.
class TestTicketTemplates : public QObject
{
    Q_OBJECT

private slots:
    // All these templates are filled from the one record built in fromADatabaseRow(), so a new
    // placeholder needs a field there.
    void fromADatabaseRow_data()
    {
        QTest::addColumn<QByteArray>("ticket");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("escapes and a field") << QByteArray("%1B%40Ulaznica [id]%0A")
                                             << QByteArray("\x1b@Ulaznica 42\n");
        QTest::newRow("placeholders are case-sensitive") << QByteArray("[ID] [id]") << QByteArray("[ID] 42");
        QTest::newRow("absent field stays") << QByteArray("[plate]") << QByteArray("[plate]");
        // Escapes are decoded before placeholders are looked for, so %5Bid%5D becomes [id] and
        // then 42.
        QTest::newRow("escaped brackets form a placeholder") << QByteArray("%5Bid%5D") << QByteArray("42");
        // An escape needs two hex digits; with only one left, the text passes through unchanged.
        QTest::newRow("lone percent at the end") << QByteArray("100%4") << QByteArray("100%4");
        // A zero byte in the template does not end the ticket. The expected length of 4 is
        // explicit because the literal has that zero in the middle.
        QTest::newRow("zero byte and a literal percent") << QByteArray("[id]%00%25") << QByteArray("42\0%", 4);
        QTest::newRow("names are not translated") << QByteArray("[customer]") << QByteArray("Šišić");
        // The field holds 50%25 and prints just so: decoding is over by the time values are put
        // in.
        QTest::newRow("values are not decoded") << QByteArray("[note]") << QByteArray("50%25");
        // Control bytes in a value are dropped, except the line feed, so data cannot issue printer
        // commands; here ESC, GS, carriage return, tab and 0x7f disappear. Those written in the
        // template stay. The expected literal is split because "\x1dd" would be read as one longer
        // hex escape.
        QTest::newRow("control bytes of a value print as text")
            << QByteArray("%1B%40[tablica]%1Dd%03") << QByteArray("\x1b@ABiV1\n123\x1d" "d\x03");
    }

    void fromADatabaseRow()
    {
        QFETCH(QByteArray, ticket);
        QFETCH(QByteArray, expected);
        PtyDevice device;
        QVERIFY(device.create());
        TicketPrinter printer;
        printer.setLocalPrinter(device.portPath());
        printer.setTicketData(ticket, QStringLiteral("entry"));
        printer.printTicket(row({{"id", 42}, {"customer", QStringLiteral("Šišić")}, {"note", "50%25"},
                                 {"tablica", QString::fromLatin1("AB\x1bi\x1dV1\r\n12\t3\x7f")}}),
                            QStringLiteral("entry"));
        QVERIFY(device.waitForReceived(expected));
        // The comparison covers everything received, so surplus bytes around the expected ones
        // fail too.
        QCOMPARE(device.received(), expected);
    }

    void fromAJsonObject_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QByteArray>("expected");
        // Each letter with a diacritic becomes one ASCII character: Š is [, š is {, ć is }. Some
        // of these are brackets, as in a placeholder.
        QTest::newRow("letters go to the 7-bit set")
            << "[customer]" << QJsonObject{{"customer", QStringLiteral("Šišić Žđč ĐČĆž")}}
            << QByteArray("[i{i} @|~ \\^]`");
        // Members are applied one after another in key order, each to the whole ticket. Here a
        // puts in [b], which b then turns into x.
        QTest::newRow("a later member fills an earlier value")
            << "[a]" << QJsonObject{{"a", "[b]"}, {"b", "x"}} << QByteArray("x");
        // By the time b puts in [a], member a has already been applied, so the brackets are
        // printed.
        QTest::newRow("an earlier member does not") << "[b]" << QJsonObject{{"a", "x"}, {"b", "[a]"}}
                                                    << QByteArray("[a]");
        // Numbers and booleans print as text. Null, arrays and objects print as nothing, but their
        // placeholders are still removed.
        QTest::newRow("kinds of values")
            << "n=[n] t=[t] z=[z] l=[l] o=[o] f=[f]"
            << QJsonObject{{"n", 5}, {"t", true}, {"z", QJsonValue::Null}, {"l", QJsonArray{1}},
                           {"o", QJsonObject{{"k", 1}}}, {"f", 2.5}}
            << QByteArray("n=5 t=true z= l= o= f=2.5");
        // Values from JSON lose their control bytes just as row values do, again keeping the line
        // feed.
        QTest::newRow("control bytes of a member print as text")
            << "[s]%1Bd%03" << QJsonObject{{"s", QString::fromLatin1("x\x1b\x1d!\x10y\nz")}}
            << QByteArray("x!y\nz\x1b" "d\x03");
        // A zero inside a JSON value ends that value, so cd is lost.
        QTest::newRow("text stops at a zero") << "[s]" << QJsonObject{{"s", QString::fromUtf8("ab\0cd", 5)}}
                                              << QByteArray("ab");
    }

    void fromAJsonObject()
    {
        QFETCH(QString, ticket);
        QFETCH(QJsonObject, object);
        QFETCH(QByteArray, expected);
        PtyDevice device;
        QVERIFY(device.create());
        TicketPrinter printer;
        printer.setLocalPrinter(device.portPath());
        QSignalSpy completed(&printer, &TicketPrinter::ticketCompleted);
        printer.setTicketData(ticket.toUtf8());
        printer.printTicket(object);
        // The count is checked with no event loop in between, so completion must be announced
        // before printTicket() returns.
        QCOMPARE(completed.count(), 1);
        QVERIFY(device.waitForReceived(expected));
        QCOMPARE(device.received(), expected);
    }

    // The entry ticket every printer starts with: number as text and as a CODE39 barcode.
    void builtInTicket()
    {
        TicketPrinter printer;
        // No port or device is connected; the signal alone carries the finished ticket.
        QSignalSpy sent(&printer, &TicketPrinter::sent);
        printer.printTicket(row({{"id", 7}, {"issue_date", QStringLiteral("17.12.2026 12:00")}}));
        QCOMPARE(sent.count(), 1);
        const QByteArray ticket = sent.at(0).at(0).toByteArray();
        QVERIFY(ticket.startsWith(QByteArray::fromHex("1b2128" "1b6131")));
        // The id is filled in twice, in the text and as the barcode data. The zero byte after the
        // second 7 ends the barcode; without it the printer would take the following commands as
        // barcode data.
        QVERIFY(ticket.contains(QByteArray::fromHex("1b2102") + "Adresa\rUlaznica 7\n17.12.2026 12:00CUVATI DO IZLAZA\r\n"
                                "NEPOSJEDOVANJE POVLACI KAZNU"
                                + QByteArray::fromHex("1d7c04" "1d7703" "1d68c0" "1d4800" "1d6b04") + "7"
                                + QByteArray(1, '\0') + QByteArray::fromHex("1b2101")
                                + "Ne odgovaramo za stete na vozilima" + QByteArray::fromHex("1d564202")));
        QVERIFY(ticket.endsWith(QByteArray::fromHex("1d564202")));
    }

    void aDisabledPrinterPrintsNothing()
    {
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.disable();
        QSignalSpy sent(&printer, &TicketPrinter::sent);
        QSignalSpy failed(&printer, &TicketPrinter::ticketFailed);
        // Both overloads are called because each has to honour the disabled state. The refusal
        // shows only in the log, with neither sent nor ticketFailed emitted.
        printer.printTicket(QJsonObject{{"id", 1}});
        printer.printTicket(row({{"id", 1}}));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Stampac je onemogucen")), 2);
    }

    void aTypeWithoutATemplatePrintsAnEmptyTicket()
    {
        TicketPrinter printer;
        QSignalSpy sent(&printer, &TicketPrinter::sent);
        // An unknown type does not fall back to the default template. The empty ticket is still
        // sent, so listeners hear of it.
        printer.printTicket(QJsonObject{{"id", 1}}, QStringLiteral("vip"));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray());
        QCOMPARE(printer.getTicketData(QStringLiteral("vip")), QByteArray());
    }

    // Templates count as equal up to their first zero byte; the property is the default one.
    void storingTemplates()
    {
        TicketPrinter printer;
        QSignalSpy changed(&printer, &TicketPrinter::ticketDataChanged);
        const QByteArray builtIn = printer.ticketData();
        printer.setTicketData(QByteArray("A\0one", 5), QStringLiteral("access"));
        // This template differs only after the zero byte, so it counts as unchanged: nothing is
        // stored or announced. That leaves two signals, for "access" and for "exit".
        printer.setTicketData(QByteArray("A\0two", 5), QStringLiteral("access"));
        printer.setTicketData("B", QStringLiteral("exit"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toByteArray(), QByteArray("B"));
        QCOMPARE(printer.getTicketData(QStringLiteral("access")), QByteArray("A\0one", 5));
        // Storing templates under a type name must leave the default one alone.
        QCOMPARE(printer.property("ticketData").toByteArray(), builtIn);

        // Writing the property replaces the template that getTicketData() returns when no type is
        // given, and announces it like any other change.
        QVERIFY(printer.setProperty("ticketData", QByteArray("%1B%40[id]")));
        QCOMPARE(printer.getTicketData(), QByteArray("%1B%40[id]"));
        QCOMPARE(changed.count(), 3);
    }
};

QTEST_MAIN(TestTicketTemplates)
#include "tst_tickettemplates.moc"
