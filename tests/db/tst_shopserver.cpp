// The program on a MariaDB server set up as a shop's administrator sets one up: strict SQL
// mode, utf8mb4 by default, root with a password, and one account per shop that holds its
// own database and nothing else. The server is the test's own (the shared test server runs
// as root without a password and in the server's default mode). On it the installer
// installs `pos` on the shop's account alone and a sale is stored; the root login makes the
// next shop's database and an account limited to it.
#include "core/job.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "logcapture.h"
#include "mariadbserver.h"
#include "scenarioinstall.h"
#include "tempworkdir.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QInputDialog>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kRootPassword = QStringLiteral("Root#2026");

class ShopServer
{
public:
    bool start()
    {
        if (!m_server.start()) {
            m_error = m_server.lastError();
            return false;
        }
        // Set up as the shop's administrator does: root gets a password last, so that the
        // program's own root login is the only way in as root afterwards.
        return asRoot(QString(),
                      {"SET GLOBAL sql_mode = 'STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,"
                       "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'",
                       "SET GLOBAL character_set_server = 'utf8mb4'",
                       "SET GLOBAL collation_server = 'utf8mb4_general_ci'",
                       "CREATE DATABASE shop1",
                       "CREATE USER 'kasa1'@'localhost' IDENTIFIED BY 'Kasa1#2026'",
                       "GRANT ALL ON shop1.* TO 'kasa1'@'localhost'",
                       "ALTER USER 'root'@'localhost' IDENTIFIED BY '" + kRootPassword + "'",
                       "ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '" + kRootPassword + "'"});
    }

    /// Runs `statements` as root (with `password`); false, with the reason, when one fails.
    bool asRoot(const QString &password, const QStringList &statements)
    {
        QSqlDatabase db = connection(QStringLiteral("root"), password);
        bool ok = db.open();
        for (int i = 0; ok && i < statements.size(); ++i) {
            SqlQuery query(db);
            ok = query.exec(statements.at(i));
            if (!ok)
                m_error = statements.at(i) + QStringLiteral(": ") + query.lastError().text();
        }
        if (!db.isOpen())
            m_error = db.lastError().text();
        close(db);
        return ok;
    }

    /// The first column of each row of `select`, run as `user`; the error text when it fails.
    QStringList values(const QString &user, const QString &password, const QString &select)
    {
        QSqlDatabase db = connection(user, password);
        QStringList result;
        if (!db.open()) {
            result << db.lastError().text();
        } else {
            Baza::useUtf8mb4(db); // else the server hands four-byte characters back as "?"
            SqlQuery query(select, db);
            if (!query.isActive())
                result << query.lastError().text();
            while (query.next())
                result << query.value(0).toString();
        }
        close(db);
        return result;
    }

    void pointBazaAt(const QString &database, const QString &user, const QString &password) const
    {
        Baza::dbType = QStringLiteral("QMYSQL");
        Baza::dbHost = QStringLiteral("127.0.0.1");
        Baza::dbPort = QString::number(m_server.port());
        Baza::dbName = database;
        Baza::dbUsername = user;
        Baza::dbPassword = password;
        Baza::installSchema = true;
    }

    QString error() const { return m_error; }

private:
    QSqlDatabase connection(const QString &user, const QString &password) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("kt_shop"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_server.port());
        db.setUserName(user);
        db.setPassword(password);
        return db;
    }
    static void close(QSqlDatabase &db)
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("kt_shop"));
    }

    MariaDbServer m_server;
    QString m_error;

public:
    quint16 port() const { return m_server.port(); }
};

void forgetMainConnection()
{
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
} // namespace

class TestShopServer : public QObject
{
    Q_OBJECT

    ShopServer server;
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // The till's settings, where it remembers the databases it has opened, are the test's.
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        JobCenter::createInstance();
        QVERIFY2(server.start(), qPrintable(server.error()));
    }

    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        Baza::installer.clear();
        forgetMainConnection();
    }

    // The shop's account alone, with no root login: the schema goes into its empty
    // database, the installer installs `pos`, and a sale whose line has a four-byte
    // character is stored under strict mode.
    void theShopsAccountInstallsPosAndStoresASale()
    {
        server.pointBazaAt(QStringLiteral("shop1"), QStringLiteral("kasa1"), QStringLiteral("Kasa1#2026"));
        LogCapture log;
        log.setQuiet(true);
        QSqlDatabase db = Baza::instance()->threadConnection();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QVERIFY(db.tables().contains(QStringLiteral("object")));
        QVERIFY(!log.contains(QtCriticalMsg, "Sema baze nije kreirana"));

        QString error;
        const auto answer = [](const QString &label, const QString &defaultValue) {
            if (label.startsWith(QLatin1String("Port ")))
                return QStringLiteral("/nonexistent/no-device-shop");
            if (label.startsWith(QLatin1String("Url ")))
                return QStringLiteral("http://127.0.0.1:9/api");
            return defaultValue;
        };
        QVERIFY2(ScenarioInstall::install(QStringLiteral("pos"), QStringLiteral("Sef-2026"), answer, nullptr, &error),
                 qPrintable(error));
        QVERIFY(server.values("kasa1", "Kasa1#2026", "SELECT COUNT(*) FROM shop1.object").value(0).toInt() > 0);

        PaymentTypeModel::instance()->load();
        Document sale;
        sale.setTypeId(1);
        auto *line = new DocumentItem;
        line->setDescription(QStringLiteral("Kafa \u2615 \U0001F600"));
        line->insert(QStringLiteral("quantity"), 2);
        line->setPrice(1.5);
        line->insert(QStringLiteral("total"), 3.0);
        sale.documentItemModel->add(line);
        auto *cash = new DocumentPayment;
        cash->setPaymentType(static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(1)));
        cash->setPrice(3);
        cash->setReceived(3);
        sale.documentPaymentModel->add(cash);
        QVERIFY2(sale.dbSave(), qPrintable(log.entries().isEmpty() ? QString() : log.entries().last().text));

        QCOMPARE(server.values("kasa1", "Kasa1#2026",
                               QStringLiteral("SELECT description FROM shop1.document_item WHERE document_id = %1")
                                   .arg(sale.id())),
                 QStringList{QStringLiteral("Kafa \u2615 \U0001F600")});
        QCOMPARE(server.values("kasa1", "Kasa1#2026",
                               "SELECT DISTINCT TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                               "'shop1' AND TABLE_COLLATION NOT LIKE 'utf8mb4%'"),
                 QStringList());
    }

    // The widest table still takes a row with every text column full of four-byte
    // characters: four bytes a character make it the closest to the row size limits.
    void anItemWithEveryTextFullFits()
    {
        QCOMPARE(server.values("kasa1", "Kasa1#2026", "SELECT @@GLOBAL.innodb_strict_mode AND @@GLOBAL.sql_mode LIKE '%STRICT_ALL%'"),
                 QStringList{"1"});
        const QStringList full = server.values(
            "kasa1", "Kasa1#2026",
            "SELECT CONCAT('`', COLUMN_NAME, '` = REPEAT(_utf8mb4 0xF09F9880, ', CHARACTER_MAXIMUM_LENGTH, ')') FROM "
            "information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop1' AND TABLE_NAME = 'item' AND DATA_TYPE = 'varchar'");
        QVERIFY(full.size() >= 9);
        QCOMPARE(server.values("kasa1", "Kasa1#2026",
                               "INSERT INTO shop1.item (id, type_id, tax_id, code, name, measure, price) VALUES "
                               "(901, 1, 1, 'K901', 'Kafa', 'kom', 3.5)"),
                 QStringList());
        QCOMPARE(server.values("kasa1", "Kasa1#2026", "UPDATE shop1.item SET " + full.join(", ") + " WHERE id = 901"),
                 QStringList());
        QCOMPARE(server.values("kasa1", "Kasa1#2026", "SELECT CHAR_LENGTH(description) FROM shop1.item WHERE id = 901"),
                 QStringList{"10000"});
    }

    // A database the server does not have yet: root, with its password, makes it and an
    // account that reaches that database alone.
    void theRootLoginMakesAnAccountForItsOwnDatabaseOnly()
    {
        server.pointBazaAt(QStringLiteral("shop2"), QStringLiteral("kasa2"), QStringLiteral("Kasa2#2026"));
        QStringList asked;
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (!input)
                return int(QDialog::Rejected);
            asked << input->labelText();
            input->setTextValue(input->labelText().endsWith(QLatin1String("Unesi korisnicko ime"))
                                    ? QStringLiteral("root")
                                    : (asked.size() == 2 ? QStringLiteral("pogresna") : kRootPassword));
            return int(QDialog::Accepted);
        });
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbConnectRoot());
        QVERIFY(Baza::instance()->dbCreateDatabase());
        QVERIFY(Baza::instance()->dbCreateUser());
        QVERIFY(Baza::instance()->dbGrantUser());

        QCOMPARE(asked.size(), 4); // a wrong password first, its reason shown with the next question
        QVERIFY2(asked.at(2).startsWith(QLatin1String("Access denied for user 'root'")), qPrintable(asked.at(2)));
        QCOMPARE(server.values("root", kRootPassword, "SHOW GRANTS FOR 'kasa2'@'localhost'"),
                 (QStringList{"GRANT USAGE ON *.* TO `kasa2`@`localhost` IDENTIFIED BY PASSWORD '"
                                  + server.values("root", kRootPassword,
                                                  "SELECT authentication_string FROM mysql.user WHERE user = 'kasa2'")
                                        .value(0)
                                  + "'",
                              "GRANT ALL PRIVILEGES ON `shop2`.* TO `kasa2`@`localhost`"}));
        QVERIFY(server.values("kasa2", "Kasa2#2026", "SELECT COUNT(*) FROM shop1.object").value(0).contains("denied"));
        QCOMPARE(server.values("kasa2", "Kasa2#2026",
                               "SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'shop2'"),
                 QStringList{"utf8mb4_general_ci"});

        // The application then opens as that account.
        forgetMainConnection();
        QSqlDatabase db = Baza::instance()->threadConnection();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QCOMPARE(server.values("kasa2", "Kasa2#2026", "SELECT COUNT(*) FROM shop2.object"), QStringList{"0"});
    }

    // What the server answers a till that opens its database: a database not made yet
    // (1049) and an account not made yet (1045 where this till never opened the database)
    // are made after the root login; an account that exists is never changed, whether its
    // password is refused at the first start (the root login is offered, and told so) or at
    // a later one (a changed password: no root login), or it lacks rights on the database
    // (1044: the grant the administrator must give is named).
    void theServersRefusalAtOpen_data()
    {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<bool>("rootAsked");
        QTest::addColumn<QString>("words");
        const QString account = QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'");
        QTest::newRow("1049: the database is missing")
            << "4" << QStringList { account.arg("kasa4", "Kasa4#2026"), "GRANT ALL ON shop4.* TO 'kasa4'@'localhost'" }
            << false << true << QString();
        QTest::newRow("1045 at the first start: no such account") << "5" << QStringList() << false << true << QString();
        QTest::newRow("1045 at the first start: the account has another password")
            << "6" << QStringList { account.arg("kasa6", "Drugo#2026"), "GRANT ALL ON shop6.* TO 'kasa6'@'localhost'" }
            << false << true
            << "Server je odbio lozinku korisnika kasa6: korisnik vec postoji na serveru i nije mijenjan.";
        QTest::newRow("1045 at a later start: the password was changed")
            << "7" << QStringList { account.arg("kasa7", "Kasa7#2026"), "GRANT ALL ON shop7.* TO 'kasa7'@'localhost'" }
            << true << false << "Server je odbio prijavu korisnika kasa7, a ova kasa je bazu shop7 vec otvarala";
        QTest::newRow("1044: no rights on the database")
            << "8" << QStringList { "CREATE DATABASE shop8", account.arg("kasa8", "Kasa8#2026") } << false << false
            << "Korisnik kasa8 nema prava na bazu shop8. Administrator servera treba da dodijeli prava: GRANT ALL "
               "PRIVILEGES ON `shop8`.* TO 'kasa8'@'localhost'";
    }
    void theServersRefusalAtOpen()
    {
        QFETCH(QString, shop);
        QFETCH(QStringList, setup);
        QFETCH(bool, openedBefore);
        QFETCH(bool, rootAsked);
        QFETCH(QString, words);
        const QString user = "kasa" + shop;
        const QString password = "Kasa" + shop + "#2026";
        QVERIFY2(server.asRoot(kRootPassword, setup), qPrintable(server.error()));
        server.pointBazaAt("shop" + shop, user, password);
        LogCapture log;
        log.setQuiet(true);
        if (openedBefore) {
            // This till has worked on the database; then the administrator changed the password.
            QVERIFY(server.asRoot(kRootPassword, { "CREATE DATABASE shop" + shop }));
            QVERIFY2(Baza::instance()->threadConnection().isOpen(), qPrintable(server.error()));
            forgetMainConnection();
            QVERIFY(
                server.asRoot(kRootPassword, { "ALTER USER '" + user + "'@'localhost' IDENTIFIED BY 'Novo#2026'" }));
        }
        const QStringList grantsBefore
            = server.values("root", kRootPassword, "SHOW GRANTS FOR '" + user + "'@'localhost'");
        int asked = 0;
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (!input)
                return int(QDialog::Rejected);
            ++asked;
            input->setTextValue(input->labelText().endsWith(QLatin1String("Unesi korisnicko ime"))
                                    ? QStringLiteral("root")
                                    : kRootPassword);
            return int(QDialog::Accepted);
        });

        const bool opened = Baza::instance()->threadConnection().isOpen();

        QCOMPARE(asked, rootAsked ? 2 : 0);
        QCOMPARE(opened, words.isEmpty());
        QCOMPARE(Baza::openProblem().left(words.size()), words);
        if (!words.isEmpty()) {
            QVERIFY(log.contains(QtCriticalMsg, words));
            // The account stands as it stood.
            QCOMPARE(server.values("root", kRootPassword, "SHOW GRANTS FOR '" + user + "'@'localhost'"), grantsBefore);
            return;
        }
        // Made with its tables, which the installer fills.
        QCOMPARE(server.values(user, password, "SELECT COUNT(*) FROM shop" + shop + ".object"), QStringList { "0" });
        QVERIFY(server.values(user, password, "SELECT COUNT(*) FROM shop1.object").value(0).contains("denied"));
    }

    // A password with a Serbian letter, given on the command line as a shop types it: the
    // program started so logs in (it then finds nothing configured and, without a screen,
    // ends), while the letter read as Latin-1, as the command line once took it, is refused.
    void aPasswordWithASerbianLetterLogsIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("in");
        QTest::newRow("as typed") << QString::fromUtf8("Kasa#Šifra7") << true;
        QTest::newRow("its bytes as Latin-1") << QString::fromLatin1(QString::fromUtf8("Kasa#Šifra7").toUtf8()) << false;
    }
    void aPasswordWithASerbianLetterLogsIn()
    {
        QFETCH(QString, typed);
        QFETCH(bool, in);
        QVERIFY2(server.asRoot(kRootPassword, {"CREATE DATABASE IF NOT EXISTS shop3",
                                               QString::fromUtf8("CREATE USER IF NOT EXISTS 'kasa3'@'localhost' "
                                                                 "IDENTIFIED BY 'Kasa#Šifra7'"),
                                               "GRANT ALL ON shop3.* TO 'kasa3'@'localhost'"}),
                 qPrintable(server.error()));
        TempWorkDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(KELVORA_BINARY),
                      {"--no-gui", "--multiple", "--db-type", "QMYSQL", "--db-host", "127.0.0.1", "--db-port",
                       QString::number(server.port()), "--db-name", "shop3", "--db-username", "kasa3", "--db-password",
                       typed});
        QVERIFY(program.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(program.readAll());
        QCOMPARE(out.contains(QStringLiteral("Access denied for user 'kasa3'")), !in);
        QVERIFY2(out.contains(QStringLiteral("Konekcija otvorena")) == in, qPrintable(out.right(3000)));
    }
};

QTEST_MAIN(TestShopServer)
#include "tst_shopserver.moc"
