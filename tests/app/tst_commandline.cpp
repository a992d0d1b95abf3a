// The command line: options, values, properties, and the masked password echo.
#include "app/commandline.h"
#include "logcapture.h"

#include <QTextStream>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const CommandLine c = CommandLine::parse({ "kelvora" });
        QVERIFY(c.single);
        QVERIFY(!c.noGui);
        QCOMPARE(c.qss, QStringLiteral(":/style/pos.qss"));
        QCOMPARE(c.active, QStringLiteral("3"));
        QVERIFY(c.dbType.isEmpty());
        QVERIFY(!c.dbPasswordGiven);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("driver upper-cased") << QStringList { "k", "--db-type", "qsqlite" } << "dbType"
                                            << "QSQLITE";
        QTest::newRow("name") << QStringList { "k", "--db-name", "x.db" } << "dbName"
                              << "x.db";
        QTest::newRow("value-taking option last changes nothing") << QStringList { "k", "--db-name" } << "dbName"
                                                                  << "";
        QTest::newRow("active") << QStringList { "k", "--active", "1" } << "active"
                                << "1";
        QTest::newRow("qss") << QStringList { "k", "--qss", "/tmp/a.qss" } << "qss"
                             << "/tmp/a.qss";
        QTest::newRow("multiple then single") << QStringList { "k", "--multiple", "--single" } << "single"
                                              << "true";
        QTest::newRow("single then multiple") << QStringList { "k", "--single", "--multiple" } << "single"
                                              << "false";
        QTest::newRow("no gui") << QStringList { "k", "--no-gui" } << "noGui"
                                << "true";
        QTest::newRow("unknown words ignored") << QStringList { "k", "--nope", "--db-host", "h" } << "dbHost"
                                               << "h";
        // A value that is itself an option name is taken as the value, then matched further.
        QTest::newRow("value compared onwards") << QStringList { "k", "--db-port", "--db-type", "qmysql" } << "dbType"
                                                << "QMYSQL";
    }
    void options()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const CommandLine c = CommandLine::parse(words);
        const QMap<QString, QString> fields { { "dbType", c.dbType },
                                              { "dbName", c.dbName },
                                              { "dbHost", c.dbHost },
                                              { "active", c.active },
                                              { "qss", c.qss },
                                              { "single", c.single ? "true" : "false" },
                                              { "noGui", c.noGui ? "true" : "false" } };
        QCOMPARE(fields.value(field), expected);
    }

    void propertiesInOrder()
    {
        const CommandLine c = CommandLine::parse({ "k", "--property", "a:b", "--property", "x", "--property" });
        QCOMPARE(c.properties.size(), 2);
        QCOMPARE(c.properties.at(0), qMakePair(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(c.properties.at(1), qMakePair(QStringLiteral("x"), QStringLiteral("x")));
    }

    // The name ends at the first ":" or "=", whichever comes first; the value is the rest,
    // whole, so a password keeps its ":" and "=".
    void propertyNameAndValue_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("colon") << "rootPassword:tajna" << "rootPassword" << "tajna";
        QTest::newRow("equals, as the guide wrote it") << "rootPassword=tajna" << "rootPassword" << "tajna";
        QTest::newRow("colons in the value") << "a:b:c" << "a" << "b:c";
        QTest::newRow("equals in the value") << "adminPassword=x=y" << "adminPassword" << "x=y";
        QTest::newRow("colon first, equals in the value") << "adminPassword:k=1:2" << "adminPassword" << "k=1:2";
        QTest::newRow("equals before the first colon") << "rootPassword=a:b"
                                                       << "rootPassword"
                                                       << "a:b";
        QTest::newRow("empty value") << "station:" << "station" << "";
        QTest::newRow("neither") << "x" << "x" << "x";
    }
    void propertyNameAndValue()
    {
        QFETCH(QString, word);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(CommandLine::parseProperty(word), qMakePair(name, value));
    }

    // A secret property's value is neither echoed nor logged; other values are.
    void secretPropertiesAreMasked()
    {
        QString out;
        QTextStream echo(&out);
        const CommandLine c = CommandLine::parse(
            { "k", "--property", "rootPassword:ta=j:na", "--property", "station=7", "--property", "adminPassword=a:b" },
            &echo);
        QCOMPARE(out,
                 QStringLiteral("k\n--property\nrootPassword:********\n--property\nstation=7\n"
                                "--property\nadminPassword=********\n"));
        QObject application;
        LogCapture log;
        log.setQuiet(true);
        c.applyProperties(&application);
        QCOMPARE(application.property("rootPassword").toString(), QStringLiteral("ta=j:na"));
        QCOMPARE(application.property("station").toString(), QStringLiteral("7"));
        QCOMPARE(application.property("adminPassword").toString(), QStringLiteral("a:b"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Dinamicka osobina QPair(\"rootPassword\",\"********\")")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Dinamicka osobina QPair(\"station\",\"7\")")));
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("ta=j:na")));
    }

    // The program's arguments are UTF-8, the database's as well: a password with a Serbian
    // letter reaches the driver as typed.
    void databaseValuesKeepTheirLetters()
    {
        const QByteArray password = QStringLiteral("Kasa#Šifra7").toUtf8();
        const QByteArray name = QStringLiteral("prodavnica_čđž").toUtf8();
        const char *argv[] = { "kelvora", "--db-password", password.constData(), "--db-name", name.constData(),
                               "--db-username", password.constData() };
        const CommandLine c = CommandLine::parse(CommandLine::words(7, argv));
        QCOMPARE(c.dbPassword, QStringLiteral("Kasa#Šifra7"));
        QCOMPARE(c.dbUsername, QStringLiteral("Kasa#Šifra7"));
        QCOMPARE(c.dbName, QStringLiteral("prodavnica_čđž"));
    }

    void helpStopsTheScan()
    {
        const CommandLine c = CommandLine::parse({ "k", "--help", "--no-gui" });
        QVERIFY(c.help);
        QVERIFY(!c.noGui);
    }

    void theEchoMasksThePassword()
    {
        QString out;
        QTextStream echo(&out);
        const CommandLine c = CommandLine::parse({ "k", "--db-password", "tajna", "--db-host", "h" }, &echo);
        QCOMPARE(c.dbPassword, QStringLiteral("tajna"));
        QCOMPARE(out, QStringLiteral("k\n--db-password\n********\n--db-host\nh\n"));
        QVERIFY(!out.contains("tajna"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
