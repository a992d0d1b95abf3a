// The certificate signer: loading the company's PKCS#12 file and signing with its key.
#include "logcapture.h"
#include "net/opensslcipher.h"
#include "tempworkdir.h"
#include "testcertificate.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace {
// Runs the openssl command in `dir`; its standard output, or a null array when it failed.
QByteArray openssl(const QString &dir, const QStringList &arguments)
{
    // The arguments go to the program as a list with no shell between, so paths and options need
    // no quoting.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), arguments);
    // A command that cannot start also ends here, because waitForFinished() returns false for it,
    // just as it does after 60 seconds without an end.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "openssl" << arguments << p.readAllStandardError();
        return QByteArray();
    }
    const QByteArray out = p.readAllStandardOutput();
    // A command that succeeds silently, such as one writing to -out, may leave a null array here.
    // It is turned into an empty, non-null one so that isNull() means failure and nothing else.
    return out.isNull() ? QByteArray("") : out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure. The file is closed when `file` goes out of scope, so the
    // bytes are on disk before a later openssl command reads them.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

// Qt Test runs the slots in declaration order, and the first three rely on it: they follow
// Cipher::instance() from none, to the first signer, to its deletion. Slots inserted before or
// between them must not leave a signer behind. The later tests each build their own signer and do
// not look at the instance.
class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has made a signer in this process yet.
    void noSignerNoInstance() { QVERIFY(!Cipher::instance()); }

    void theFirstSignerStaysTheInstance()
    {
        // Made on the heap with the test object as parent, because it has to outlive this slot:
        // the next test deletes it through Cipher::instance().
        auto *first = new OpenSSLCipher(this);
        OpenSSLCipher second;
        QCOMPARE(Cipher::instance(), first);
        QCOMPARE(first->certificate(), QStringLiteral("./data/fiscal/certificate.pfx"));
    }

    // A configuration torn down and built again: the gone signer is not handed out, and the
    // next one made becomes the instance.
    void aDeletedSignerIsNoLongerTheInstance()
    {
        // Deleting the signer also takes it off its parent's child list, so the test object does
        // not delete it a second time.
        delete Cipher::instance();
        QVERIFY(!Cipher::instance());
        OpenSSLCipher next;
        QCOMPARE(Cipher::instance(), &next);
    }

    // The installation names its certificate at start: a file that is not there is said at
    // once, not at the first sale that needs the signature.
    void aMissingCertificateIsSaidWhenNamed()
    {
        TempWorkDir work;
        QFile present(QStringLiteral("present.p12"));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        LogCapture log;
        log.setQuiet(true);
        OpenSSLCipher cipher;
        cipher.setCertificate(QStringLiteral("present.p12"));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Sertifikat ne postoji")), 0);
        cipher.setCertificate(QStringLiteral("data/certificate.p12"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Sertifikat ne postoji: data/certificate.p12")));
    }

    void loading_data()
    {
        QTest::addColumn<QString>("filePassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("valid");
        // The first value protects the file, the second is given to the signer. A superfluous
        // password is harmless, while a missing or wrong one makes the load fail.
        QTest::newRow("no password, none set") << QString() << QString() << true;
        QTest::newRow("no password, one set") << QString() << "tajna" << true;
        QTest::newRow("password, right") << "tajna" << "tajna" << true;
        QTest::newRow("password, wrong") << "tajna" << "pogresna" << false;
        QTest::newRow("password, none set") << "tajna" << QString() << false;
        // Neither š nor € exists in Latin-1, so this row passes only if the file's writer and the
        // signer encode the password alike without losing characters.
        QTest::newRow("non-ASCII password") << "šifra€" << "šifra€" << true;
    }
    void loading()
    {
        QFETCH(QString, filePassword);
        QFETCH(QString, password);
        QFETCH(bool, valid);
        TempWorkDir dir;
        const QString file = dir.filePath("certificate.pfx");
        QVERIFY(TestCertificate::instance().writePkcs12(file, filePassword));
        OpenSSLCipher cipher;
        cipher.setObjectName(QStringLiteral("potpis"));
        cipher.setCertificate(file);
        cipher.setPassword(password);
        // The spy and the log start after the setters, so what they record comes from the load
        // itself, which the first isValid() call sets off.
        QSignalSpy certificateChanged(&cipher, &Cipher::publicCertificateChanged);
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(cipher.isValid(), valid);
        // Checked both ways: a failed load must report the error under the object's name, and a
        // successful one must not.
        QCOMPARE(log.contains(QtCriticalMsg, "\"potpis\" Greska ucitavanja sertifikata"), !valid);
        if (valid) {
            QCOMPARE(cipher.publicCertificate(), TestCertificate::instance().certificateDer());
            // Still one signal after isValid() and publicCertificate() have both been called, so
            // the second call did not announce the certificate again.
            QCOMPARE(certificateChanged.count(), 1);
            QVERIFY(!cipher.privateKey().isEmpty());
            // This also shows that debug messages are being captured; without it the two checks
            // for absent key text could pass on an empty log.
            QVERIFY(log.contains(QtDebugMsg, "Crt: "));
            // The key itself never reaches the log, in any form.
            QVERIFY(!log.contains(QtDebugMsg, QString::fromLatin1(cipher.privateKey().toBase64().left(40))));
            QVERIFY(!log.contains(QtDebugMsg, QString::fromLatin1(cipher.privateKey().toHex().left(40))));
        }
    }

    void aWrongPasswordIsTriedAgainAfterItIsCorrected()
    {
        TempWorkDir dir;
        const QString file = dir.filePath("certificate.pfx");
        QVERIFY(TestCertificate::instance().writePkcs12(file, QStringLiteral("tajna")));
        OpenSSLCipher cipher;
        cipher.setCertificate(file);
        cipher.setPassword(QStringLiteral("pogresna"));
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(!cipher.isValid());
        // Signing after a failed load gives an empty array, which is how callers learn that there
        // is no signature.
        QVERIFY(cipher.signMessage("racun").isEmpty());
        // A failed load must not be remembered: the next isValid() has to read the file again with
        // the new password.
        cipher.setPassword(QStringLiteral("tajna"));
        QVERIFY(cipher.isValid());
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("critical");
        QTest::newRow("missing") << "missing" << "\"potpis\" Nije pronadjen fajl ";
        // An empty `critical` means that no critical message may appear at all, not that its text
        // is unimportant.
        QTest::newRow("not PKCS#12") << "text" << QString();
        QTest::newRow("certificate without key") << "certificate only" << "\"potpis\" Greska ucitavanja sertifikata";
    }
    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, critical);
        TempWorkDir dir;
        const QString file = dir.filePath("certificate.pfx");
        // "missing" matches neither branch, so no file is created for it.
        if (kind == QLatin1String("text")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("-----BEGIN CERTIFICATE-----\nnije sertifikat\n");
        } else if (kind == QLatin1String("certificate only")) {
            QVERIFY(TestCertificate::instance().writeCertificateOnlyPkcs12(file));
        }
        OpenSSLCipher cipher;
        cipher.setObjectName(QStringLiteral("potpis"));
        cipher.setCertificate(file);
        LogCapture log;
        log.setQuiet(true);
        // Here signing, not isValid(), is the first call to need the key, so the load is reached
        // by the other route.
        QVERIFY(cipher.signMessage("racun").isEmpty());
        QVERIFY(!cipher.isValid());
        QCOMPARE(log.count(QtCriticalMsg, QString()) > 0, !critical.isEmpty());
        if (!critical.isEmpty())
            QVERIFY(log.contains(QtCriticalMsg, critical));
        // This holds even for the file that does contain a certificate: without its key, nothing
        // of it is published.
        QVERIFY(cipher.publicCertificate().isEmpty());
    }

    void signsWithTheKeyAndKeepsItOnceLoaded()
    {
        TempWorkDir dir;
        const QString file = dir.filePath("certificate.pfx");
        QVERIFY(TestCertificate::instance().writePkcs12(file, QString(), true));
        OpenSSLCipher cipher;
        cipher.setObjectName(QStringLiteral("potpis"));
        cipher.setCertificate(file);
        LogCapture log;
        log.setQuiet(true);
        const QByteArray message = "12345678|2026-12-17T10:00:00+01:00|17|ab123cd456|xy789zz001|12.50";
        const QByteArray signature = cipher.signMessage(message);
        // An RSA signature is as long as the modulus: 256 bytes are 2048 bits.
        QCOMPARE(signature.size(), 256);
        QVERIFY(TestCertificate::instance().verifies(message, signature));
        // One added character must break the match, which proves that verifies() does not simply
        // accept everything.
        QVERIFY(!TestCertificate::instance().verifies(message + "0", signature));
        QVERIFY(log.contains(QtDebugMsg, "\"potpis\" Broj Sertifikata  1"));

        // Another path after the load changes nothing: the loaded key signs on.
        QVERIFY(QFile::remove(file));
        cipher.setCertificate(dir.filePath("other.pfx"));
        // Comparing bytes works because this RSA signature has no random part: the same key and
        // message give the same result.
        QCOMPARE(cipher.signMessage(message), signature);
    }

    // Files exported the way older company certificates come (RC2-40 or 3DES) load and
    // sign; the signature verifies with the openssl command.
    void legacyFilesSign_data()
    {
        QTest::addColumn<QStringList>("exportOptions");
        QTest::newRow("rc2-40") << QStringList { "-legacy" };
        QTest::newRow("3des") << QStringList { "-legacy", "-certpbe", "PBE-SHA1-3DES", "-keypbe", "PBE-SHA1-3DES" };
    }
    void legacyFilesSign()
    {
        QFETCH(QStringList, exportOptions);
        // Only an absent command skips the test; one that is found but rejects an option fails it.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("no openssl command");
        TempWorkDir dir;
        // With -nodes the key is written unencrypted, so openssl does not stop to ask for a
        // passphrase.
        QVERIFY(!openssl(dir.path(), { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                                       "cert.pem", "-subj", "/CN=Kelvora", "-days", "2" }).isNull());
        QVERIFY(!openssl(dir.path(), QStringList { "pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem", "-out",
                                                   "legacy.pfx", "-passout", "pass:tajna" } + exportOptions).isNull());
        OpenSSLCipher cipher;
        cipher.setCertificate(dir.filePath("legacy.pfx"));
        cipher.setPassword(QStringLiteral("tajna"));
        LogCapture log;
        log.setQuiet(true);
        const QByteArray message = "12345678|2026-12-17T10:00:00+01:00|17|ab123cd456|xy789zz001|12.50";
        const QByteArray signature = cipher.signMessage(message);
        QVERIFY2(!signature.isEmpty(), qPrintable(log.texts(QtCriticalMsg).join('\n')));

        // With -noout the certificate itself is left out, and the output is just the public key in
        // PEM form.
        const QByteArray publicKey = openssl(dir.path(), { "x509", "-in", "cert.pem", "-pubkey", "-noout" });
        QVERIFY(writeFile(dir.filePath("public.pem"), publicKey));
        // The message is written without a line end, since one extra byte would change the digest
        // and the verification would fail.
        QVERIFY(writeFile(dir.filePath("message.txt"), message));
        QVERIFY(writeFile(dir.filePath("signature.bin"), signature));
        QVERIFY(openssl(dir.path(), { "dgst", "-sha256", "-verify", "public.pem", "-signature", "signature.bin",
                                      "message.txt" }).contains("Verified OK"));
    }

    void twoThreadsMeetTheFirstLoad()
    {
        TempWorkDir dir;
        const QString file = dir.filePath("certificate.pfx");
        QVERIFY(TestCertificate::instance().writePkcs12(file, QString()));
        OpenSSLCipher cipher;
        cipher.setCertificate(file);
        LogCapture log;
        log.setQuiet(true);
        // Each thread meets the signer unloaded and signs at once.
        QVector<QByteArray> signatures(8);
        // The vector already has its eight elements and is not resized or copied while the threads
        // run, so each thread writes to its own element only.
        QList<QThread *> threads;
        for (int i = 0; i < signatures.size(); ++i)
            threads << QThread::create([&cipher, &signatures, i] { signatures[i] = cipher.signMessage(QByteArray::number(i)); });
        // All threads are created before the first one starts, which brings their first calls
        // close together.
        for (QThread *thread : qAsConst(threads))
            thread->start();
        for (QThread *thread : qAsConst(threads)) {
            // The wait must come before both the delete, as a running QThread may not be
            // destroyed, and the reading of the signatures below.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        // Each thread signed its own number, "0" to "7", so a signature that landed in another
        // thread's place would not verify.
        for (int i = 0; i < signatures.size(); ++i)
            QVERIFY(TestCertificate::instance().verifies(QByteArray::number(i), signatures.at(i)));
    }
};

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
