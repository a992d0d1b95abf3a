// The summary invoice of the sales screen: a customer's closed invoices of a half-open
// period linked to the current document, their lines and payments gathered, the note,
// one save; refusals and a failed save.
#include "enginedatabase.h"
#include "gui/datetimerangeform.h"
#include "gui/modaldialog.h"
#include "pos/sales/retail.h"
#include "trade/documents/documentgraph.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

/// Petar Petrovic's (subject 6) documents around March 2021: invoices 201 and 202 qualify;
/// 203 is in another summary (300), 204 was issued at the period's end, 205 is open, 206
/// is another customer's, 207 an estimate. 201 was fiscalised.
bool seedInvoices()
{
    // Documents 203 to 207 each carry 9 of item 2, so taking one of them by mistake would push
    // that item's sum far above the expected 1. Invoice 201 comes to 2 x 3.5 = 7, and 202 to 3.5 +
    // 3 = 6.5, paid in two parts. The ready link from 300 to 203 is what marks 203 as taken.
    const QStringList rows {
        "INSERT INTO document (id, type_id, type, status, issue_date, customer_id) VALUES "
        "(201, 1, 'invoice', 'ok', '2021-03-05 10:00:00', 6), (202, 1, 'invoice', 'ok', '2021-03-20 12:00:00', 6), "
        "(203, 1, 'invoice', 'ok', '2021-03-25 09:00:00', 6), (204, 1, 'invoice', 'ok', '2021-04-01 00:00:00', 6), "
        "(205, 1, 'invoice', 'open', '2021-03-06 09:00:00', 6), (206, 1, 'invoice', 'ok', '2021-03-07 09:00:00', 1), "
        "(207, 4, 'estimate', 'ok', '2021-03-08 09:00:00', 6), (300, 12, 'invoice', 'ok', '2021-03-31 09:00:00', 6)",
        "INSERT INTO document_item (document_id, item_id, description, quantity, price, discount, tax_amount) VALUES "
        "(201, 1, 'Kafa', 2, 3.5, 0, 0), (202, 1, 'Kafa', 1, 3.5, 0, 0), (202, 2, 'Voda', 1, 3, 0, 0), "
        "(203, 2, 'Voda', 9, 3, 0, 0), (204, 2, 'Voda', 9, 3, 0, 0), (205, 2, 'Voda', 9, 3, 0, 0), "
        "(206, 2, 'Voda', 9, 3, 0, 0), (207, 2, 'Voda', 9, 3, 0, 0)",
        "INSERT INTO payment (document_id, payment_type_id, type, received, price, reference) VALUES "
        "(201, 1, 0, 7, 7, NULL), (202, 1, 0, 3.5, 3.5, NULL), (202, 3, 3, 3, 3, 'R1')",
        "INSERT INTO fiscal (id, document_id, signature, amount) VALUES (201, 201, 'SIG201', 7)",
        "INSERT INTO document_graph (parent_id, child_id, layer, name, weight, version) VALUES "
        "(300, 203, 'summary', '', 27, 0)",
    };
    return DocumentDatabase::execAll(rows);
}

// The hour defaults to midnight, so at(4, 1) is exactly the issue time of invoice 204 and tests
// the open end of the period.
QDateTime at(int month, int day, int hour = 0)
{
    return QDateTime(QDate(2021, month, day), QTime(hour, 0));
}

/// Answers the partner search with `partnerId` (0: none chosen) and the period dialog
/// with March 2021 (cancelled when `period` is false); records the dialogs shown.
struct SummaryDialogs
{
    // The runner reads partnerId and period when a dialog opens, so a test may change them after
    // construction, as refusals() does.
    int partnerId = 6;
    bool period = true;
    QStringList shown;
    SummaryDialogs()
    {
        // The lambda keeps a pointer to this object, so the object must stay where it is and
        // outlive each dialog run through it.
        ModalDialog::setRunner([this](QDialog *dialog) {
            shown << dialog->metaObject()->className();
            if (auto *search = qobject_cast<SubjectSearchForm *>(dialog)) {
                // An id missing from the map, such as 0, gives a null subject, and the search is
                // then answered as rejected.
                search->subject = static_cast<Subject *>(SubjectModel::instance()->map.value(partnerId));
                return int(search->subject ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto *range = qobject_cast<DateTimeRangeForm *>(dialog)) {
                // The period is filled in even when the answer is a cancel, so a refusal has to
                // come from the dialog's result and not from empty dates.
                range->setDtStart(at(3, 1));
                range->setDtStop(at(4, 1));
                return int(period ? QDialog::Accepted : QDialog::Rejected);
            }
            // Other dialogs are refused, but their class name is already in the list, so a test
            // can still see that they opened.
            return int(QDialog::Rejected);
        });
    }
    // Without this the runner would go on using a destroyed object in the next test.
    ~SummaryDialogs() { ModalDialog::setRunner(nullptr); }
};

/// The engine and the screen on a new current document of type `typeId`.
struct SummaryScreen
{
    // Declaration order matters: the engine is built before the screen and destroyed after it, and
    // the document is read once both exist.
    PosCore core;
    Retail screen;
    Document *summary;
    explicit SummaryScreen(int typeId = 12)
        : summary(core.document())
    {
        // Type 12 is also the type of the seeded summary 300; another type is passed only to
        // provoke a refusal.
        summary->setTypeId(typeId);
    }
};

// Sums the lines in memory, not the stored ones. Merged and separate lines give the same sum, so
// the tests compare the row count as well.
double quantityOfInRetailsummary(Document *document, int itemId)
{
    double sum = 0;
    for (Record *row : document->documentItemModel->rows) {
        auto *line = static_cast<DocumentItem *>(row);
        if (line->itemId() == itemId)
            sum += line->quantity();
    }
    return sum;
}

/// The stored summary links of `parentId`, as "child:name:weight:version".
QStringList storedLinks(int parentId)
{
    // Sorting by child id fixes the order, so the result can be compared with a literal list.
    QStringList links;
    for (const QVariantList &row : BazaTestDatabase::rows(
             QStringLiteral("SELECT child_id, name, weight, version FROM document_graph WHERE parent_id = %1 AND layer = "
                            "'summary' ORDER BY child_id")
                 .arg(parentId)))
        links << QStringLiteral("%1:%2:%3:%4").arg(row.value(0).toInt()).arg(row.value(1).toString())
                     .arg(row.value(2).toDouble()).arg(row.value(3).toLongLong());
    return links;
}

QString link(int child, const QString &name, double weight, const QDateTime &issued)
{
    // The version of a link is expected to be the invoice's issue time in seconds since the epoch.
    // The pattern must match the one in storedLinks(), since the two are compared as text.
    return QStringLiteral("%1:%2:%3:%4").arg(child).arg(name).arg(weight).arg(issued.toSecsSinceEpoch());
}
} // namespace

// The tests seed the same invoices, build the screen and then the dialog answers, run the
// selection, and compare the document in memory with the stored rows.
class TestRetailSummary : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        // The new capture is constructed before reset() would delete an old one; cleanup() empties
        // the pointer first, so two captures never overlap.
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup() { m_log.reset(); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // Two runs: the first links 201 and 202 and gathers their lines (equal lines summed) and
    // payments (cash in one); the second links only the invoice that came since and adds
    // only its lines.
    void gathersTheCustomersInvoices_data() { TestDatabase::addDriverRows(); }
    void gathersTheCustomersInvoices()
    {
        ENGINE_DATABASE();
        QVERIFY(seedInvoices());
        SummaryScreen rig;
        Retail &screen = rig.screen;
        Document *summary = rig.summary;
        SummaryDialogs dialogs;
        // From the document menu, as the cashier starts it.
        QAction *summaryAction = nullptr;
        // The action is found by its visible text, so renaming the menu entry leaves the pointer
        // null and stops the test at the check below.
        for (QAction *action : screen.debug->menu()->actions())
            if (action->text() == QString::fromUtf8("Sumarni račun - izbor"))
                summaryAction = action;
        QVERIFY(summaryAction);
        summaryAction->trigger();
        QCOMPARE(dialogs.shown, (QStringList { "SubjectSearchForm", "DateTimeRangeForm" }));
        // The queries below find the stored rows by this id, so the document must have been given
        // one by now.
        QVERIFY(summary->id() > 0);
        QCOMPARE(summary->customerId(), 6);
        // Name and weight follow the fiscal row: 201 has signature SIG201 and amount 7, while 202
        // has no such row and gets an empty name and 0, although its lines come to 6.5.
        QCOMPARE(storedLinks(summary->id()),
                 (QStringList { link(201, "SIG201", 7, at(3, 5, 10)), link(202, "", 0, at(3, 20, 12)) }));
        QCOMPARE(summary->documentGraphModel->rowCount(), 2);
        // Three source lines become two: item 1 is 2 + 1 = 3 and item 2 is 1.
        QCOMPARE(summary->documentItemModel->rowCount(), 2);
        QCOMPARE(quantityOfInRetailsummary(summary, 1), 3.0);
        QCOMPARE(quantityOfInRetailsummary(summary, 2), 1.0);
        // Three source payments become two: 7 + 3.5 = 10.5 of type 1 in one row, and the payment
        // with reference R1 in its own.
        QCOMPARE(summary->documentPaymentModel->rowCount(), 2);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT SUM(price) FROM payment WHERE document_id = %1 AND "
                                                      "payment_type_id = 1").arg(summary->id())).toDouble(), 10.5);
        QCOMPARE(summary->note(),
                 QString::fromUtf8("Sumarni račun za prodaje u periodu\nod 2021-03-01 00:00:00 do 2021-04-01 00:00:00"));
        // The model was checked above; this counts the stored rows, to show that the lines were
        // saved too.
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = %1")
                                           .arg(summary->id())).toInt(), 2);

        // Invoice 208 appears between the runs, with the same customer and inside the same period,
        // so it is the only new candidate.
        QVERIFY(DocumentDatabase::execAll({
            "INSERT INTO document (id, type_id, type, status, issue_date, customer_id) VALUES "
            "(208, 1, 'invoice', 'ok', '2021-03-28 08:00:00', 6)",
            "INSERT INTO document_item (document_id, item_id, description, quantity, price, discount, tax_amount) "
            "VALUES (208, 2, 'Voda', 4, 3, 0, 0)",
            "INSERT INTO payment (document_id, payment_type_id, type, received, price, reference) VALUES "
            "(208, 3, 3, 12, 12, 'R2')",
        }));
        screen.selectRelatedDocuments();
        // Links 201 and 202 remain and 208 joins them. Gathering the first two again would make
        // item 1 come to 6 instead of 3, and item 2 to 6 instead of 1 + 4 = 5.
        QCOMPARE(storedLinks(summary->id()).size(), 3);
        QCOMPARE(quantityOfInRetailsummary(summary, 1), 3.0);
        QCOMPARE(quantityOfInRetailsummary(summary, 2), 5.0);
        // Card payments with different references stay apart.
        QCOMPARE(summary->documentPaymentModel->rowCount(), 3);

        // The menu's return reason opens its chooser.
        for (QAction *action : screen.debug->menu()->actions())
            if (action->text() == "Povrat od kupca")
                action->trigger();
        // Two runs with two dialogs each make four, and the return reason chooser is the fifth;
        // the runner records it and rejects it.
        QCOMPARE(dialogs.shown.size(), 5);
    }

    // Nothing happens on another type, a closed document, without a partner or a period.
    void refusals_data()
    {
        // The values in each row below must follow the order of these columns.
        QTest::addColumn<int>("typeId");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("partnerId");
        QTest::addColumn<bool>("period");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("logged");
        const QStringList both { "SubjectSearchForm", "DateTimeRangeForm" };
        // Wrong type and closed document are expected to be refused before the first dialog, hence
        // the empty lists.
        QTest::newRow("not a summary") << 1 << false << 6 << true << QStringList() << int(QtCriticalMsg)
                                       << QString::fromUtf8(" Potrebno je odabrati sumarni račun");
        QTest::newRow("closed") << 12 << true << 6 << true << QStringList() << int(QtWarningMsg)
                                << QString::fromUtf8("selectRelatedDocuments Dokument je zaključen");
        // Without a partner the period must not be asked for, so only the search is listed.
        QTest::newRow("no partner") << 12 << false << 0 << true << QStringList { "SubjectSearchForm" }
                                    << int(QtWarningMsg) << "Korisnik nije odabrao subjekta";
        QTest::newRow("no period") << 12 << false << 6 << false << both << int(QtCriticalMsg) << "Nije odabran period ";
    }
    void refusals()
    {
        QFETCH(int, typeId);
        QFETCH(bool, closed);
        QFETCH(int, partnerId);
        QFETCH(bool, period);
        QFETCH(QStringList, shown);
        QFETCH(int, level);
        QFETCH(QString, logged);
        // The data rows here are cases and not drivers, so this test runs on SQLite alone.
        ENGINE_SQLITE();
        QVERIFY(seedInvoices());
        SummaryScreen rig(typeId);
        Retail &screen = rig.screen;
        Document *summary = rig.summary;
        // The closed state is set on the screen; the document's own status is not touched.
        screen.setReadOnly(closed);
        SummaryDialogs dialogs;
        dialogs.partnerId = partnerId;
        dialogs.period = period;
        screen.selectRelatedDocuments();
        QCOMPARE(dialogs.shown, shown);
        QVERIFY(m_log->contains(QtMsgType(level), logged));
        // This holds in the "no period" case too, where a partner was chosen: the customer may be
        // set only once both dialogs are accepted.
        QCOMPARE(summary->customerId(), 0);
        QCOMPARE(summary->documentGraphModel->rowCount(), 0);
        // The one row left is the seeded link from 300 to 203.
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document_graph").toInt(), 1);
    }

    // The links are written by the document's own save: when it fails, no invoice is taken
    // and another summary may still have them.
    void failedSaveLeavesTheInvoicesFree_data() { TestDatabase::addDriverRows(); }
    void failedSaveLeavesTheInvoicesFree()
    {
        ENGINE_DATABASE();
        QVERIFY(seedInvoices());
        // The trigger refuses each new document line, so it must be created after the seed, which
        // inserts lines itself. The two databases raise an error from a trigger with different
        // syntax.
        QVERIFY(BazaTestDatabase::exec(db.driver() == TestDatabase::MariaDB
                                           ? "CREATE TRIGGER refuse_lines BEFORE INSERT ON document_item FOR EACH ROW "
                                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'"
                                           : "CREATE TRIGGER refuse_lines BEFORE INSERT ON document_item "
                                             "BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"));
        SummaryScreen rig;
        SummaryDialogs dialogs;
        rig.screen.selectRelatedDocuments();
        // Only the seeded link may remain, which shows that the failed save left none of its own
        // behind.
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document_graph WHERE layer = 'summary'").toInt(), 1);
        // This looks at the children in whatever layer, so a link to 201 or 202 stored under
        // another name would be caught as well.
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document_graph WHERE child_id IN (201, 202)").toInt(), 0);
    }
};

QTEST_MAIN(TestRetailSummary)
#include "tst_retailsummary.moc"
