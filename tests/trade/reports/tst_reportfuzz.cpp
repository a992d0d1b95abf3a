// The template loader and the fill-in against damaged templates: the shipped templates
// mutated at random (bytes flipped, cut short, pieces dropped, doubled or replaced by
// template syntax), each loaded and rendered. A template may fail to load or print errors;
// it may never crash or hang. The seed is fixed, so a failure can be repeated; built with
// -fsanitize=address it also catches memory faults.
#include "bazatestdatabase.h"
#include "logcapture.h"
#include "tempworkdir.h"
#include "trade/reports/reportengine.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
QByteArray mutated(QByteArray xml, QRandomGenerator &random)
{
    static const QList<QByteArray> syntax { "{{", "}}", "<", ">", "\"", " repeat=\"di\"", " if=\"d\"", "<tr repeat=\"d\">",
                                            "{{d.", "|2", "<qr value=\"{{df.url}}\" size=\"-3\"/>", "<img src=\"\"/>",
                                            "]]>", "<![CDATA[", "&", "\x01table 0\x01", "<table><tr repeat=\"di\">" };
    const int edits = 1 + int(random.bounded(4));
    for (int edit = 0; edit < edits && !xml.isEmpty(); ++edit) {
        const int at = int(random.bounded(xml.size()));
        const int length = int(random.bounded(qMin(64, xml.size() - at) + 1));
        switch (random.bounded(5)) {
        case 0: xml[at] = char(random.bounded(256)); break;
        case 1: xml.truncate(at); break;
        case 2: xml.remove(at, length); break;
        case 3: xml.insert(at, xml.mid(at, length)); break;
        default: xml.insert(at, syntax.at(int(random.bounded(syntax.size())))); break;
        }
    }
    return xml;
}
} // namespace

class TestReportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void damagedTemplatesNeverCrash()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        QRandomGenerator random(20261217);
        const QStringList names { "invoice.lrxml", "invoice-tax-free.lrxml", "return.lrxml", "warranty.lrxml",
                                  "deposit.lrxml", "item-list.lrxml", "installment.lrxml" };
        const int rounds = qEnvironmentVariableIntValue("KELVORA_FUZZ_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("KELVORA_FUZZ_ROUNDS") : 400;
        int loaded = 0;
        for (int round = 0; round < rounds; ++round) {
            QFile file(QStringLiteral(":/data/report/") + names.at(round % names.size()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray xml = mutated(file.readAll(), random);
            ReportEngine engine;
            if (engine.loadFromString(xml, QStringLiteral("fuzz.lrxml")))
                ++loaded;
            engine.setReportVariable(QStringLiteral("id"), round);
            QVERIFY(engine.pageCount() >= 1);
            engine.bodyText();
        }
        // Both sides were met: templates that still load, and ones that do not.
        QVERIFY(loaded > 0 && loaded < rounds);
    }

    // The same for a long table with rows to fill in, so the rows painted on their own
    // (and those that fall back to QTextDocument) meet damaged markup too.
    void damagedLongTablesNeverCrash()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TABLE di AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90) "
            "SELECT i AS id, 'Artikal ' || i AS description, i * 1.5 AS price FROM n")));
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        const QByteArray xml = R"(<report page="A4" margins="12">
  <query name="di">SELECT id, description, price FROM di ORDER BY id</query>
  <body><p>Spisak</p>
    <table width="100%" border="1" cellspacing="0" cellpadding="2" style="border-collapse:collapse">
      <thead><tr><th>R.br.</th><th>Opis</th><th>Cijena</th></tr></thead>
      <tr repeat="di"><td>{{di.id}}</td><td>{{di.description}}<small><span if="di.price"> {{di.price}}</span></small><br/>x</td>
        <td align="right"><b>{{di.price|2}}</b></td></tr>
      <tr><td colspan="3">Kraj</td></tr>
    </table><p>Poslije</p>
  </body>
</report>)";
        QRandomGenerator random(20261218);
        const int rounds = qEnvironmentVariableIntValue("KELVORA_FUZZ_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("KELVORA_FUZZ_ROUNDS") / 4 : 100;
        for (int round = 0; round < rounds; ++round) {
            ReportEngine engine;
            engine.loadFromString(round == 0 ? xml : mutated(xml, random), QStringLiteral("fuzz.lrxml"));
            QVERIFY(engine.pageCount() >= 1);
            engine.bodyText();
            if (round % 10 == 0)
                QVERIFY(engine.renderPdf(dir.filePath(QStringLiteral("fuzz.pdf"))));
        }
    }
};

QTEST_MAIN(TestReportFuzz)
#include "tst_reportfuzz.moc"
