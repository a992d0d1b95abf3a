// Report template rows: the process-wide model read once in id order, and the preview of a
// document through a row's template, copied out of the resources when the working
// directory lacks it.
#include "logcapture.h"
#include "shippeddatabase.h"
#include "tempworkdir.h"
#include "trade/reports/reportengine.h"
#include "trade/reports/reportmodel.h"

#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QtTest>

namespace {
// The installation's templates: 1 invoice, 2 tax-free invoice, 3 return, 4 installment
// plan, 5 warranty.
bool fillInReports()
{
    return ShippedDatabase::prepare(QStringLiteral("pos"));
}

// An unopenable resource gives an empty array instead of an error, so the caller's comparison of
// bytes is what reports it.
QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/data/report/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// What the preview window showed: its title, and the variable "id" of the engine behind it.
struct Shown
{
    // One entry for each dialog that was run, so an empty list means no window opened.
    QStringList titles;
    // Stays an invalid QVariant when no engine was found under the report.
    QVariant id;
    QString text;
};
} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row. The runner has to go because
    // its lambda refers to locals of the test that just ended, and the model because it is
    // process-wide and would carry one database's rows into the next test.
    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        delete ReportModel::one;
    }

    void loadsOnceInIdOrder_data() { TestDatabase::addDriverRows(); }
    void loadsOnceInIdOrder()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        // Declared after db, so it is destroyed before the database it refers to.
        BazaTestDatabase on(db);
        QVERIFY(fillInReports());
        // Started after the fill-in, so the messages counted below come from loading the model and
        // not from preparing the installation.
        LogCapture log;
        log.setQuiet(true);
        ReportModel *model = ReportModel::instance();
        // The second call must return the same object without reading again, which is why the
        // loading message is expected once after two calls.
        QCOMPARE(ReportModel::instance(), model);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("\"ReportModel\" Učitavanje izvjestaja...")), 1);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"ReportModel\" Model Reset, oldSize/newsize 0 5")));
        QCOMPARE(model->map.keys(), (QList<int> { 1, 2, 3, 4, 5 }));
        QCOMPARE(model->rowCount(), 5);
        // The keys above show which ids were read; the two ends of rows show their order, with id
        // 1 at row 0 and id 5 at row 4.
        QCOMPARE(static_cast<Report *>(model->rows.at(0))->path(), QStringLiteral("/data/report/invoice.lrxml"));
        QCOMPARE(static_cast<Report *>(model->rows.at(4))->path(), QStringLiteral("/data/report/warranty.lrxml"));
        QCOMPARE(model->map.value(1)->name(), QStringLiteral("Racun"));
        // Two columns and no data: the model serves look-ups, no view.
        QCOMPARE(model->columnCount(), 2);
        QVERIFY(model->index(2, 1).isValid());
        QVERIFY(!model->data(model->index(0, 0), Qt::DisplayRole).isValid());
        // Report rows never come from the server.
        model->update(QJsonArray { QJsonObject { { "id", 9 }, { "path", "/x.lrxml" } } }, true);
        // Id 9 must have reached neither the model in memory nor the table, which still counts 5
        // rows.
        QCOMPARE(model->map.keys(), (QList<int> { 1, 2, 3, 4, 5 }));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM report")).value(0).value(0).toInt(), 5);
    }

    void tableThatCannotBeRead()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        // The table has to be gone before the first instance() call, since that call does the
        // reading. It must still return a model, only with no rows.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE report")));
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(ReportModel::instance()->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"ReportModel\" Greska ucitavanja izvjestaja iz baze")));
    }

    void preview_data()
    {
        // An empty "before" means no local file exists beforehand, an empty "title" that no window
        // may open, and an empty "critical" that no critical message is expected.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("critical");
        // The placeholder takes the document id, so previewing document 0 must print "Nasa verzija
        // 0".
        const QByteArray edited = "<report><body><p>Nasa verzija {{var.id}}</p></body></report>";
        QTest::newRow("copied out of the resources") << "/data/report/invoice.lrxml" << QByteArray() << "invoice.lrxml"
                                                     << QString();
        QTest::newRow("the installment plan") << "/data/report/installment.lrxml" << QByteArray()
                                              << "installment.lrxml" << QString();
        QTest::newRow("an edited copy") << "/data/report/invoice.lrxml" << edited << "invoice.lrxml" << QString();
        QTest::newRow("no such template") << "/data/report/none.lrxml" << QByteArray() << QString()
                                          << "greska ucitavanja definicije izvjestaja \"none.lrxml\"";
        // The root element differs from the edited copy's only in its capital letter, and the load
        // must fail although a shipped template has the same name.
        QTest::newRow("another engine's file") << "/data/report/invoice.lrxml" << QByteArray("<Report/>") << QString()
                                               << "greska ucitavanja definicije izvjestaja \"invoice.lrxml\"";
        // Joined to the working directory as it stands: a name beside the folder, not in it.
        QTest::newRow("no slash") << "invoice.lrxml" << QByteArray() << QString()
                                  << "greska ucitavanja definicije izvjestaja \"invoice.lrxml\"";
    }

    void preview()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, before);
        QFETCH(QString, title);
        QFETCH(QString, critical);
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        TempWorkDir dir;
        // Plain concatenation: with a work directory /tmp/w, "/data/report/invoice.lrxml" lands
        // inside it, while "invoice.lrxml" becomes /tmp/winvoice.lrxml.
        const QString local = dir.path() + path;
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(local).path()));
            // Local to this block, so the file is closed and its bytes are flushed before the
            // preview reads it.
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        }
        LogCapture log;
        log.setQuiet(true);
        Report report;
        report.setPath(path);
        Shown shown;
        // Runs in place of the window while preview() is still on the stack. The engine's values
        // must be taken here, because the engine no longer exists once preview() returns.
        Baza::setDialogRunner([&](QDialog *dialog) {
            shown.titles << dialog->windowTitle();
            auto *engine = report.findChild<ReportEngine *>();
            shown.id = engine ? engine->reportVariable(QStringLiteral("id")) : QVariant();
            shown.text = engine ? engine->bodyText() : QString();
            return int(QDialog::Rejected);
        });
        report.preview(0);
        QCOMPARE(shown.titles, title.isEmpty() ? QStringList() : QStringList { title });
        QCOMPARE(log.contains(QtCriticalMsg, critical), !critical.isEmpty());
        // The engine goes with its window.
        QVERIFY(report.findChildren<ReportEngine *>().isEmpty());
        // Rows that expect a failure end here, having no engine values or copied file to check.
        if (title.isEmpty())
            return;
        // The type is checked first because toInt() on an invalid QVariant also gives 0, the very
        // id being previewed.
        QCOMPARE(shown.id.type(), QVariant::Int);
        QCOMPARE(shown.id.toInt(), 0);
        QFile copy(local);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        if (before.isEmpty()) {
            QCOMPARE(copy.readAll(), resource(title));
            // Resource files are read-only and QFile::copy carries permissions over, so a copy
            // that users can edit needs the write permission set.
            QVERIFY(copy.permissions() & QFileDevice::WriteOwner);
        } else {
            // A template already in the working directory must be used as it is and never
            // overwritten by the shipped one.
            QCOMPARE(copy.readAll(), before);
            QVERIFY2(shown.text.contains(QStringLiteral("Nasa verzija 0")), qPrintable(shown.text));
        }
    }

    // The preview's own PDF action asks for a file name and writes the report there.
    void previewSavesAsPdf()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        Report report;
        report.setPath(QStringLiteral("/data/report/installment.lrxml"));
        const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
        QStringList shown;
        // Entered twice, the second time from within the first: the preview window triggers its
        // PDF action, which opens the file dialog through this same runner. That nesting gives the
        // order of titles expected below.
        Baza::setDialogRunner([&](QDialog *dialog) {
            shown << dialog->windowTitle();
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                files->selectFile(pdf);
                return int(QDialog::Accepted);
            }
            // Without such an action no file dialog would open, and the comparison of titles would
            // fail.
            if (QAction *action = dialog->findChild<QAction *>(QStringLiteral("actionPdf")))
                action->trigger();
            return int(QDialog::Rejected);
        });
        report.preview(3);
        QCOMPARE(shown, (QStringList { QStringLiteral("installment.lrxml"), QStringLiteral("Snimi kao PDF") }));
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith("%PDF"));
    }

    // Deleting the copy brings the shipped template back on the next preview, and every
    // preview makes and releases an engine of its own.
    void deletedCopyComesBack()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        Report report;
        report.setPath(QStringLiteral("/data/report/warranty.lrxml"));
        // The pointers are only counted, never followed, since each engine is gone after its
        // preview. Their addresses could even be equal if memory is reused.
        QList<ReportEngine *> engines;
        Baza::setDialogRunner([&](QDialog *) {
            engines << report.findChild<ReportEngine *>();
            return int(QDialog::Rejected);
        });
        report.preview(7);
        const QString copy = dir.filePath(QStringLiteral("data/report/warranty.lrxml"));
        // Succeeds only if the first preview really made the copy.
        QVERIFY(QFile::remove(copy));
        report.preview(8);
        QVERIFY(QFile::exists(copy));
        QCOMPARE(engines.size(), 2);
        QVERIFY(report.findChildren<ReportEngine *>().isEmpty());
        // One copy for each preview, because the file was absent both times.
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Kopiranje iz resursa  \":/data/report/warranty.lrxml\"")), 2);
    }
};

// Creates the application object that the dialogs need before running the tests.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
