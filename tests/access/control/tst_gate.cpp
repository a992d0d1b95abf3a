// A gate as a new installation runs it: the built program without widgets on a temporary
// SQLite file whose configuration rows make a HEX card reader on one pseudo terminal, a
// checkpoint, the access centre and a barrier output on a second pseudo terminal. An
// entitled card puts the pass command on the barrier's line, a refused one does not.
#include "db/baza.h"
#include "sim/cardreaderhexdevice.h"
#include "sim/ptydevice.h"
#include "tempworkdir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Seeds a database, runs the real program as a child process on it, and plays the hardware at both
// ends. Control crosses the process border only through the two pseudo terminals, and the test
// learns the program's state from its log files and the bytes on the barrier's line. The order
// matters: terminals first, since their paths go into the rows, then seeding, start, and a wait
// for the configuration before any card is sent.
const QString kBinary = QStringLiteral(KELVORA_BINARY);

bool seed(const QString &file, const QString &readerLine, const QString &barrierLine)
{
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    // Stays true only if every statement succeeds; a failed one is logged and the rest still run,
    // so one run shows all errors.
    bool seeded = true;
    {
        // The inner block destroys the query and the connection handle before the connection is
        // removed below; Qt warns and breaks queries that outlive removeDatabase.
        QSqlDatabase db = Baza::instance()->threadConnection();
        QSqlQuery q(db);
        // In the connection rows the leading 2 marks a signal and 1 a slot, the codes Qt's SIGNAL
        // and SLOT macros put in front. Card 0123456789 belongs to subject 30, a child of area 10
        // in the access layer, and 10 is the enterAreaId of /gate.
        const QStringList rows = {
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES "
            "(1, '/log', 'gate', 'MessageHandler', 'Log', 1), (2, '/reader-port', 'gate', 'SerialPort', 'Citac port', 1), "
            "(3, '/reader', 'gate', 'CardReaderHEX', 'Citac', 1), (4, '/ac', 'gate', 'AccessCenter', 'Kontrola pristupa', 1), "
            "(5, '/gate', 'gate', 'AccessPoint', 'Ulaz', 1), (6, '/barrier-port', 'gate', 'SerialPort', 'Rampa port', 1), "
            "(7, '/barrier', 'gate', 'DigitalOutputHEX', 'Rampa', 1)",
            QStringLiteral("INSERT INTO object_property (id, object_id, name, value) VALUES "
                           "(1, 2, 'address', '%1'), (2, 2, '', 'open()'), (3, 3, 'checksum', 'false'), "
                           "(4, 4, 'AccessSync::url', 'http://127.0.0.1:9/access'), (5, 4, 'WebSocketServer::port', '0'), "
                           "(6, 4, 'tmpRepeat', 'false'), (7, 5, 'enterAreaId', '10'), (8, 6, 'address', '%2'), "
                           "(9, 6, '', 'open()'), (10, 7, 'passCommand', 'pa')")
                .arg(readerLine, barrierLine),
            "INSERT INTO object_connection (emiter_id, `signal`, receiver_id, slot, active) VALUES "
            "('/reader-port', '2received(QByteArray)', '/reader', '1readOld(QByteArray)', 1), "
            "('/reader', '2cardIn(Card*)', '/gate', '1accessRequest(Card*)', 1), "
            "('/gate', '2accessGranted()', '/barrier', '1pass()', 1), "
            "('/barrier', '2sent(QByteArray)', '/barrier-port', '1write(QByteArray)', 1)",
            "INSERT INTO subject (id, name, code, status) VALUES (10, 'Parking', 'Z1', 'active'), "
            "(30, 'Ana Anic', 'A', 'active')",
            "INSERT INTO subject_graph (id, layer, parent_id, child_id, name, weight) VALUES (1, 'access', 10, 30, '', 0)",
            "INSERT INTO card (id, code, type, name, subject_id) VALUES (1, '0123456789', 'mifare', 'Ana', 30)",
        };
        for (const QString &sql : rows) {
            if (!q.exec(sql)) {
                qWarning() << sql.left(60) << q.lastError().text();
                seeded = false;
            }
        }
    }
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return seeded;
}

QString readLog(const QString &dir)
{
    QString all;
    // Every call reads all files again, so polling sees new lines; a log folder not yet there
    // gives an empty string.
    for (const QFileInfo &f : QDir(dir + "/log").entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}
} // namespace

class TestGate : public QObject
{
    Q_OBJECT

private slots:
    void entitledCardOpensTheBarrier()
    {
        // Declared before the process, so the folder and terminals outlive it when a failed check
        // returns early.
        TempWorkDir dir;
        CardReaderHEXDevice reader("00");
        PtyDevice barrier;
        QVERIFY(reader.create());
        QVERIFY(barrier.create());
        QVERIFY(seed(dir.filePath("k.db"), reader.portPath(), barrier.portPath()));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        // The relative database name resolves to the seeded file through the working directory set
        // above.
        program.start(kBinary, { "--no-gui", "--multiple", "--active", "1", "--db-type", "QSQLITE", "--db-name", "k.db" });
        QVERIFY(program.waitForStarted(10000));
        // A card sent before the barrier has its command could pass without any output.
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains("property `passCommand` set to value `pa`"), 60000);

        reader.writeOld(0, "k0123456789");
        QVERIFY(barrier.waitForReceived("pa", 15000));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains(" - Ana Anic (30) Dozvoljen pristup "), 10000);

        reader.writeOld(0, "k9999999999");
        // Waiting for the refusal proves the second card was handled, so the missing second
        // command means something.
        QTRY_VERIFY_WITH_TIMEOUT(
            readLog(dir.path()).contains("Nepoznat subjekat, pristup nije dozvoljen. Kartica: 9999999999"), 15000);
        QCoreApplication::processEvents();
        // Compares everything received: a second opening would give "papa".
        QCOMPARE(barrier.received(), QByteArray("pa"));

        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(5000);
    }
};

QTEST_MAIN(TestGate)
#include "tst_gate.moc"
