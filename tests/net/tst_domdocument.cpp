// The canonical XML that request signatures are computed over.
#include "net/canonicalxmlwriter.h"
#include "net/domdocument.h"

#include <QXmlStreamReader>
#include <QtTest>

class TestDomDocument : public QObject
{
    Q_OBJECT

private slots:
    // The part of a signature that is itself signed, built as the tax-service client
    // builds it: only SignedInfo carries the signature namespace in its canonical form.
    void signedInfo()
    {
        DomDocument doc;
        QDomElement signature = doc.createElement(QStringLiteral("Signature"));
        signature.setAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/09/xmldsig#"));
        doc.appendChild(signature);
        QDomElement signedInfo = doc.createElement(QStringLiteral("SignedInfo"));
        signature.appendChild(signedInfo);
        auto child = [&](QDomElement &parent, const QString &name, const QString &attribute, const QString &value) {
            QDomElement e = doc.createElement(name);
            if (!attribute.isEmpty())
                e.setAttribute(attribute, value);
            parent.appendChild(e);
            return e;
        };
        child(signedInfo, "CanonicalizationMethod", "Algorithm", "http://www.w3.org/2001/10/xml-exc-c14n#");
        child(signedInfo, "SignatureMethod", "Algorithm", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
        QDomElement reference = child(signedInfo, "Reference", "URI", "#Request");
        QDomElement transforms = child(reference, "Transforms", QString(), QString());
        child(transforms, "Transform", "Algorithm", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
        child(reference, "DigestMethod", "Algorithm", "http://www.w3.org/2001/04/xmlenc#sha256");
        QDomElement digest = child(reference, "DigestValue", QString(), QString());
        digest.appendChild(doc.createTextNode(QStringLiteral("q1w2e3+/r4t5y6==")));

        QDomNode node = signedInfo;
        QCOMPARE(doc.canonized(node),
                 QByteArray("<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
                            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"
                            "</CanonicalizationMethod>"
                            "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\">"
                            "</SignatureMethod>"
                            "<Reference URI=\"#Request\"><Transforms>"
                            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>"
                            "</Transforms>"
                            "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></DigestMethod>"
                            "<DigestValue>q1w2e3+/r4t5y6==</DigestValue></Reference></SignedInfo>"));
    }

    void elements_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QByteArray>("canonical");
        QTest::newRow("attribute order")
            << R"(<a b="2" a="1" xmlns="urn:x"/>)" << QByteArray(R"(<a xmlns="urn:x" a="1" b="2"></a>)");
        QTest::newRow("prefixed declarations sort among attributes")
            << R"(<a z="1" xmlns:b="urn:b" c="2"/>)" << QByteArray(R"(<a c="2" xmlns:b="urn:b" z="1"></a>)");
        QTest::newRow("empty element") << "<Header/>" << QByteArray("<Header></Header>");
        QTest::newRow("text escapes") << "<t>a &amp; b &lt; c &gt; d\r</t>" << QByteArray("<t>a &amp; b &lt; c &gt; d&#xD;</t>");
        QTest::newRow("attribute escapes")
            << "<t v=\"&quot;x&quot; &amp; &lt;y&gt;&#9;&#10;&#13;\"/>"
            << QByteArray("<t v=\"&quot;x&quot; &amp; &lt;y>&#x9;&#xA;&#xD;\"></t>");
        QTest::newRow("comments and instructions drop out")
            << "<t><!-- komentar --><?pi data?>x</t>" << QByteArray("<t>x</t>");
        QTest::newRow("CDATA as text") << "<t><![CDATA[a<b]]></t>" << QByteArray("<t>a&lt;b</t>");
        QTest::newRow("non-ASCII as UTF-8") << "<Naziv>Ćevapi Žabljak</Naziv>"
                                          << QByteArray("<Naziv>\xc4\x86" "evapi \xc5\xbd" "abljak</Naziv>");
    }
    void elements()
    {
        QFETCH(QString, xml);
        QFETCH(QByteArray, canonical);
        DomDocument doc;
        // Keep the carriage return the source spells as a character reference.
        QVERIFY(doc.setContent(xml));
        QDomNode node = doc.documentElement();
        QCOMPARE(doc.canonized(node), canonical);
    }

    void siblingsFollowTheNode()
    {
        DomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral("<r><a>1</a><b>2</b><c x=\"3\"/></r>")));
        QDomNode first = doc.documentElement().firstChild();
        QCOMPARE(doc.canonized(first), QByteArray("<a>1</a><b>2</b><c x=\"3\"></c>"));
        QDomNode last = doc.documentElement().lastChild();
        QCOMPARE(doc.canonized(last), QByteArray("<c x=\"3\"></c>"));
    }

    // Written straight in canonical form, attributes given in any order: the same bytes as
    // the document read back and canonicalised, and open elements closed on a copy.
    void writerMatchesTheCanonicalForm()
    {
        CanonicalXmlWriter xml;
        xml.startElement(QLatin1String("Request"));
        xml.attribute(QLatin1String("Version"), QStringLiteral("1"));
        xml.attribute(QLatin1String("xmlns"), QStringLiteral("urn:schema"));
        xml.attribute(QLatin1String("Id"), QStringLiteral("Request"));
        xml.startElement(QLatin1String("Header"));
        xml.endElement();
        xml.startElement(QLatin1String("I"));
        xml.attribute(QLatin1String("UPB"), QStringLiteral("1.0000"));
        xml.attribute(QLatin1String("U"), QStringLiteral("kom"));
        xml.attribute(QLatin1String("N"), QStringLiteral("Sok \"Jabuka\" & <kruška>\tA\r\nB"));
        xml.attribute(QLatin1String("EX"), QString());
        xml.endElement();
        xml.startElement(QLatin1String("Note"));
        xml.characters(QStringLiteral("a & b < c > d \"e\"\t\r\n"));
        xml.startElement(QLatin1String("Signature"));
        xml.attribute(QLatin1String("xmlns"), QStringLiteral("urn:signature"));
        const QByteArray open = xml.closedText().toUtf8();
        QCOMPARE(xml.closedText(), xml.closedText()); // the writer is left as it was
        xml.endElement();
        xml.endElement();
        xml.endElement();
        QCOMPARE(xml.closedText(), xml.text());
        QCOMPARE(xml.text().toUtf8(), open);

        DomDocument doc;
        QVERIFY(doc.setContent(open));
        QDomNode node = doc.documentElement();
        QCOMPARE(doc.canonized(node), open);
        QVERIFY(open.startsWith("<Request xmlns=\"urn:schema\" Id=\"Request\" Version=\"1\"><Header></Header>"
                                "<I EX=\"\" N=\"Sok &quot;Jabuka&quot; &amp; &lt;kruška>&#x9;A&#xD;&#xA;B\" U=\"kom\""));
    }

    // A name may hold bytes XML 1.0 cannot carry even as references (a scanner's stray
    // control byte, a pasted text): they are left out, so the request stays XML, and the
    // text a signature covers apart from the request (`xmlText`) loses the same ones.
    void leavesOutWhatXmlCannotCarry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("control bytes") << QStringLiteral("Sok\x01 \x1b[0mJabuka\x0b\x0c\x7f")
                                       << QStringLiteral("Sok [0mJabuka\x7f");
        QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("A") << QStringLiteral("A");
        QTest::newRow("non-characters") << QStringLiteral("A\uFFFEB\uFFFF") << QStringLiteral("AB");
        QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + QStringLiteral("A") + QChar(0xDE00)
                                         << QStringLiteral("A");
        QTest::newRow("pair and white space kept") << QStringLiteral("\U0001F600\tA\r\nB")
                                                   << QStringLiteral("\U0001F600\tA\r\nB");
    }
    void leavesOutWhatXmlCannotCarry()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(CanonicalXmlWriter::xmlText(text), kept);
        CanonicalXmlWriter xml;
        xml.startElement(QLatin1String("I"));
        xml.attribute(QLatin1String("N"), text);
        xml.characters(text);
        xml.endElement();
        QXmlStreamReader reader(xml.text());
        QString attribute;
        QString characters;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                attribute = reader.attributes().value(QLatin1String("N")).toString();
                characters = reader.readElementText();
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(attribute, kept);
        QCOMPARE(characters, kept);
    }
};

QTEST_GUILESS_MAIN(TestDomDocument)
#include "tst_domdocument.moc"
