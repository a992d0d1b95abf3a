// The command line: options, values, properties, and the masked password echo.
#include "app/commandline.h"

#include <QTextStream>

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
        const CommandLine c = CommandLine::parse({ "k", "--property", "a:b:c", "--property", "x", "--property" });
        QCOMPARE(c.properties.size(), 2);
        QCOMPARE(c.properties.at(0), qMakePair(QStringLiteral("a"), QStringLiteral("c")));
        QCOMPARE(c.properties.at(1), qMakePair(QStringLiteral("x"), QStringLiteral("x")));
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
