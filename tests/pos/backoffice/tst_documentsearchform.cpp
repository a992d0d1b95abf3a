// The document browser: its filter and list, the selection through the sorting, the
// operations that make new documents, manual fiscalisation and tickets, summary and
// corrective documents, previews, status marks, deletion and the workbook export.
#include "db/fiscal.h"
#include "enginedatabase.h"
#include "gui/datetimeproxymodel.h"
#include "gui/modaldialog.h"
#include "gui/tableview.h"
#include "pos/backoffice/documentsearchform.h"
#include "printedpdf.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalizer.h"
#include "sim/fakefiscalprinterrig.h"
#include "tempworkdir.h"
#include "trade/documents/documentgraph.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentoption.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "xlsxreader.h"

#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <memory>

#include <functional>
#include <memory>

namespace {
/// Answers every dialog the browser opens: message boxes by the button whose text is
/// `answer` (recorded), file dialogs with `file`, print previews printed to the PDF file
/// `pdf` (closed when it is empty), every other dialog rejected.
struct Dialogs
{
    explicit Dialogs(const QString &answer = QString(), const QString &file = QString(), const QString &pdf = QString())
    {
        auto runner = [this, answer, file, pdf](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->windowTitle() + '|' + box->text() + box->informativeText();
                for (QAbstractButton *button : box->buttons())
                    buttons << button->text();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == answer) {
                        button->click();
                        return box->buttonRole(button) == QMessageBox::YesRole ? int(QMessageBox::Yes)
                                                                                : int(QDialog::Accepted);
                    }
                }
                return int(QMessageBox::No);
            }
            const int printed = PrintedPdf::answerPreview(dialog, pdf);
            if (printed >= 0) {
                ++previews;
                return printed;
            }
            if (auto *save = qobject_cast<QFileDialog *>(dialog)) {
                ++files;
                save->selectFile(file);
                return file.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
            }
            ++others;
            return int(QDialog::Rejected);
        };
        Baza::setDialogRunner(runner);
        ModalDialog::setRunner(runner);
    }
    ~Dialogs()
    {
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
    }
    QStringList boxes;
    QStringList buttons;
    int files = 0;
    int previews = 0;
    int others = 0;
};

/// Each row of a table-driven test once per database driver, the driver's name first.
const QList<QPair<TestDatabase::Driver, const char *>> &browserDrivers()
{
    static const QList<QPair<TestDatabase::Driver, const char *>> drivers {
        { TestDatabase::SQLite, "sqlite" }, { TestDatabase::MariaDB, "mariadb" }
    };
    return drivers;
}

/// A stored document written by SQL: id, type id and text, issue date, status and more.
bool insertDocument(int id, const QString &typeText, int typeId, const QString &issued, const QString &extra = {},
                    const QString &values = {})
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, supplier_id%1) VALUES (%2, %3, %4, '%5', %6%7)")
            .arg(extra, QString::number(id), typeText.isNull() ? QStringLiteral("NULL") : "'" + typeText + "'",
                 QString::number(typeId), issued, QString::number(EngineDatabase::kStoreId), values));
}

bool insertLine(int documentId, double quantity, double price, int itemId = 1)
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, description, "
                                                 "quantity, price, total) VALUES (%1, %2, 'Kafa', %3, %4, %5)")
                                      .arg(documentId)
                                      .arg(itemId)
                                      .arg(quantity)
                                      .arg(price)
                                      .arg(quantity * price));
}

QList<int> listed(DocumentSearchForm &form)
{
    auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
    QList<int> ids;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        ids << table->model()->index(row, 0).data().toInt();
    return ids;
}

/// Selects the listed rows of these ids, as a user would with Ctrl-clicks.
void select(DocumentSearchForm &form, const QList<int> &ids)
{
    auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
    table->clearSelection();
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (ids.contains(table->model()->index(row, 0).data().toInt()))
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

/// An embedded browser over all of December 2026 with these rows selected.
std::unique_ptr<DocumentSearchForm> browser(QWidget *owner, const QList<int> &ids = {})
{
    auto form = std::make_unique<DocumentSearchForm>(owner);
    form->filterDate(QDateTime(QDate(2026, 12, 1), QTime(0, 0)), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    select(*form, ids);
    return form;
}

int count(const QString &table)
{
    return EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void holdCtrl(QWidget *widget, bool held)
{
    if (held)
        QTest::keyPress(widget, Qt::Key_Control, Qt::ControlModifier);
    else
        QTest::keyRelease(widget, Qt::Key_Control, Qt::NoModifier);
}

/// A stored sale made by the program at `issued` (its clock set there while it saves):
/// two lines and a cash payment, a customer, a status and a fiscal signature when one is
/// given; its id.
int storedSale(int typeId, int customerId, const QString &status, const QString &signature, double quantity = 2,
               const QDateTime &issued = QDateTime(QDate(2026, 12, 17), QTime(8, 0)))
{
    Document sale;
    sale.init();
    sale.setTypeId(typeId);
    sale.setStatus(status);
    sale.setCustomerId(customerId);
    sale.setIssueDate(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)));
    auto *first = DocumentDatabase::line(QStringLiteral("Kafa"), quantity, 3.5);
    first->setItemId(1);
    sale.documentItemModel->add(first);
    sale.documentPaymentModel->add(DocumentDatabase::payment(1, quantity * 3.5));
    if (!signature.isEmpty())
        sale.fiscal->setSignature(signature);
    // The clock moved there and back, fixed or running as the test has it.
    const qint64 shift = SystemClock::now().msecsTo(issued);
    SystemClock::advance(shift);
    const bool saved = sale.dbSave();
    SystemClock::advance(-shift);
    return saved ? sale.id() : 0;
}
} // namespace

class TestDocumentSearchForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<PosCore> m_core;
    QWidget m_owner;

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        {
            // The engine takes its shared models as they are loaded now.
            TestDatabase db(TestDatabase::SQLite);
            BazaTestDatabase on(db);
            QVERIFY(EngineDatabase::prepare());
            m_core.reset(new PosCore);
        }
        DocumentSearchForm::exportPause = 0;
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        holdCtrl(&m_owner, false);
        m_core->setPrinter(QString());
        m_log.reset();
    }
    void cleanupTestCase()
    {
        m_core.reset();
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void browseFilter_data() { TestDatabase::addDriverRows(); }
    void browseFilter()
    {
        ENGINE_DATABASE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 00:00:00"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 09:30:00", ", customer_id, fiscal_id", ", 6, 7"));
        QVERIFY(insertDocument(3, "invoice", 1, "2026-12-18 00:00:00"));
        QVERIFY(insertDocument(4, QString(), 1, "2026-12-17 08:00:00"));
        QVERIFY(insertDocument(5, "estimate", 4, "2026-12-17 07:00:00"));
        QVERIFY(insertLine(2, 2, 10));
        QVERIFY(insertLine(5, 1, 3.5));

        // Stand-alone: today [00:00, tomorrow 00:00), newest first, no null type.
        auto *form = new DocumentSearchForm;
        QPointer<DocumentSearchForm> alive(form);
        QCOMPARE(listed(*form), QList<int>({ 2, 5, 1 }));
        QCOMPARE(form->findChild<QComboBox *>(QStringLiteral("type"))->itemText(0), QStringLiteral("%"));

        struct Row
        {
            QString min, max;
            int radio;
            QList<int> ids;
        };
        auto *min = form->findChild<QLineEdit *>(QStringLiteral("priceMin"));
        auto *max = form->findChild<QLineEdit *>(QStringLiteral("priceMax"));
        const QList<Row> rows {
            { "0", "", 0, { 2, 5, 1 } },       // no bounds: documents without lines too
            { "5", "0", 0, { 2 } },            // a real bound drops documents without lines
            { "1,5", "abc", 0, { 2, 5, 1 } },  // a comma or letters mean no bound
            { "", "4", 0, { 5 } },
            { "1e400", "", 0, { 2, 5, 1 } },   // a huge number is no bound either
            { "", "", 1, { 2 } },              // "Fiskalni"
            { "", "", 2, { 5, 1 } },           // "Nefiskalni"
        };
        const QStringList radios { "radioButton", "radioButton_2", "radioButton_3" };
        for (const Row &row : rows) {
            min->setText(row.min);
            max->setText(row.max);
            form->findChild<QRadioButton *>(radios.at(row.radio))->setChecked(true);
            QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("filter")), Qt::LeftButton);
            QCOMPARE(listed(*form), row.ids);
        }
        form->findChild<QRadioButton *>(radios.at(0))->setChecked(true);
        min->clear();
        max->clear();

        // The customer of the search dialog, then the broom.
        {
            Baza::setDialogRunner([](QDialog *dialog) {
                auto *search = qobject_cast<SubjectSearchForm *>(dialog);
                search->subject = static_cast<Subject *>(SubjectModel::instance()->map.value(6));
                return int(QDialog::Accepted);
            });
            QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("findCustomer")), Qt::LeftButton);
            Baza::setDialogRunner(nullptr);
        }
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("customer"))->text(), QStringLiteral("Petar Petrovic"));
        QCOMPARE(listed(*form), QList<int>({ 2 }));
        // The search cancelled keeps the customer.
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("findCustomer")), Qt::LeftButton);
        Baza::setDialogRunner(nullptr);
        QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("customer"))->text(), QStringLiteral("Petar Petrovic"));
        QCOMPARE(listed(*form), QList<int>({ 2 }));
        form->findChild<QAction *>(QStringLiteral("clearCustomerAction"))->trigger();
        QCOMPARE(listed(*form), QList<int>({ 2, 5, 1 }));

        // The report menu lists every template by id; a busy engine disables the window.
        const QList<QAction *> reports = form->findChild<QToolButton *>(QStringLiteral("print"))->menu()->actions();
        QCOMPARE(reports.size(), 5);
        QCOMPARE(reports.first()->text(), QStringLiteral("Racun"));
        QCOMPARE(form->findChild<QToolButton *>(QStringLiteral("context"))->menu()->actions().size(), 5);
        QCOMPARE(reports.first()->text(), QStringLiteral("Racun"));
        m_core->setBusy(true);
        QVERIFY(!form->isEnabled());
        m_core->setBusy(false);
        QVERIFY(form->isEnabled());
        form->close();
        QTRY_VERIFY(!alive);
    }

    // A receipt printed with its number unknown reads so in the "FiskalID" column; the
    // list's model, which the export reads, keeps the stored mark.
    void unknownNumberReadsAsSuch_data() { TestDatabase::addDriverRows(); }
    void unknownNumberReadsAsSuch()
    {
        ENGINE_DATABASE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 09:00:00", ", fiscal_id", ", -2"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 10:00:00", ", fiscal_id", ", 71"));
        auto form = std::make_unique<DocumentSearchForm>();
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        QCOMPARE(table->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("FiskalID"));
        auto *delegate = qobject_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(7));
        QVERIFY(delegate);
        QStringList shown;
        QStringList stored;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QVariant value = table->model()->index(row, 7).data();
            shown << delegate->displayText(value, QLocale());
            stored << value.toString();
        }
        QCOMPARE(shown, QStringList({ "71", "broj nepoznat" }));
        QCOMPARE(stored, QStringList({ "71", "-2" }));
    }

    // The sales overview hands the browser a fiscal day's or a shift's own times, both on
    // one date: the documents the program stored in that period are listed, the start
    // included and the end not, in winter and in summer time alike.
    void periodWithinOneDate_data() { TestDatabase::addDriverRows(); }
    void periodWithinOneDate()
    {
        ENGINE_DATABASE();
        for (const QDate &day : { QDate(2026, 12, 17), QDate(2026, 7, 10) }) {
            const auto at = [&day](int hour, int minute, int second = 0) {
                return QDateTime(day, QTime(hour, minute, second));
            };
            const int before = storedSale(1, 6, "ok", "", 1, at(7, 59, 59));
            const int opening = storedSale(1, 6, "ok", "", 1, at(8, 0));
            const int noon = storedSale(1, 6, "ok", "", 1, at(12, 30));
            const int last = storedSale(1, 6, "ok", "", 1, at(19, 59, 59));
            const int closing = storedSale(1, 6, "ok", "", 1, at(20, 0));
            QVERIFY(before && opening && noon && last && closing);
            auto *form = new DocumentSearchForm(&m_owner);
            form->filterDate(at(8, 0), at(20, 0));
            QCOMPARE(listed(*form), QList<int>({ last, noon, opening }));
            delete form;
        }
    }

    void brokenQueryAndEmbedded()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 10:00:00"));
        DocumentSearchForm form(&m_owner);
        QVERIFY(listed(form).isEmpty());
        form.hideFilter();
        QVERIFY(form.findChild<QToolButton *>(QStringLiteral("filter"))->isHidden());
        QVERIFY(!form.findChild<QTableView *>(QStringLiteral("tableView"))->isHidden());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document RENAME TO document_gone")));
        form.filterReload();
        QVERIFY(listed(form).isEmpty());
        QVERIFY(m_log->count(QtCriticalMsg, QStringLiteral("no such table")) >= 1);
        {
            // Without the type list there is no "%" either: the window opens and lists nothing.
            DocumentSearchForm typeless(&m_owner);
            QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("greška pretrage vrsta dokumenata ")));
            QCOMPARE(typeless.findChild<QComboBox *>(QStringLiteral("type"))->count(), 0);
        }
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document_gone RENAME TO document")));
        form.filterDate(QDateTime(QDate(2026, 12, 17), QTime(10, 0)), QDateTime(QDate(2026, 12, 17), QTime(10, 1)));
        QCOMPARE(listed(form), QList<int>({ 1 }));

        // Another period is listed once, not first [start, start + 1 day) and again per new
        // end date; the edits show it.
        int lists = 0;
        connect(form.findChild<QTableView *>(QStringLiteral("tableView"))->model(), &QAbstractItemModel::modelReset,
                this, [&lists] { ++lists; });
        const QDateTime start(QDate(2026, 12, 10), QTime(6, 0));
        const QDateTime end(QDate(2026, 12, 20), QTime(0, 0));
        form.filterDate(start, end);
        QCOMPARE(lists, 1);
        QCOMPARE(listed(form), QList<int>({ 1 }));
        QCOMPARE(form.findChild<QDateTimeEdit *>(QStringLiteral("dtStart"))->dateTime(), start);
        QCOMPARE(form.findChild<QDateTimeEdit *>(QStringLiteral("dtEnd"))->dateTime(), end);
    }

    // The column widths follow the list's first rows on both drivers: a long description
    // further down leaves the column as the first rows make it, one among them widens it.
    void listWidthsFollowTheFirstRows_data() { TestDatabase::addDriverRows(); }
    // "Datum" shows the local time in the system's format, whichever way the date was stored
    // (with an offset or in UTC on SQLite, local on MariaDB); the model still gives the
    // moment itself, for the workbook export.
    void datesShowLocalTime_data() { TestDatabase::addDriverRows(); }
    void datesShowLocalTime()
    {
        ENGINE_DATABASE();
        const QDateTime moment = EngineDatabase::now().addSecs(-30 * 60 + 29);
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, supplier_id) VALUES (1, 'invoice', 1, %1, %2)")
                .arg(EngineDatabase::written(moment))
                .arg(EngineDatabase::kStoreId)));
        if (BazaTestDatabase::isSqlite())
            QVERIFY(insertDocument(2, "invoice", 1, moment.addSecs(60).toUTC().toString(Qt::ISODate)));
        auto form = browser(&m_owner);
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        QMap<int, QString> shown;
        QMap<int, QDateTime> moments;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex date = table->model()->index(row, 2);
            const int id = table->model()->index(row, 0).data().toInt();
            shown.insert(id, date.data().toString());
            moments.insert(id, date.data(Qt::EditRole).toDateTime());
        }
        QCOMPARE(shown.value(1), QStringLiteral("2026-12-17 09:30:29"));
        QCOMPARE(moments.value(1), moment);
        if (BazaTestDatabase::isSqlite()) {
            QCOMPARE(shown.value(2), QStringLiteral("2026-12-17 09:31:29"));
            QCOMPARE(moments.value(2), moment.addSecs(60));
        }
    }

    void listWidthsFollowTheFirstRows()
    {
        ENGINE_DATABASE();
        const int rows = DocumentSearchForm::listWidthRows + 20;
        QStringList values;
        for (int id = 1; id <= rows; ++id) {
            // Newest first: the document of id 1 is listed last, the one of id `rows` first.
            values << QStringLiteral("(%1, 'invoice', 1, '%2', %3, '%4')")
                          .arg(id)
                          .arg(QDateTime(QDate(2026, 12, 17), QTime(0, 0)).addSecs(id * 60).toString(
                              QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                          .arg(EngineDatabase::kStoreId)
                          .arg(id == 1 ? QStringLiteral("x").repeated(200) : QStringLiteral("kratko"));
        }
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, supplier_id, description) VALUES ")
            + values.join(QLatin1Char(','))));
        auto form = browser(&m_owner);
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        const int narrow = table->columnWidth(5);
        QVERIFY(narrow < table->fontMetrics().horizontalAdvance(QStringLiteral("x").repeated(100)));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET issue_date = '2026-12-17 23:59:00' WHERE id = 1")));
        form->filterReload();
        QCOMPARE(table->model()->index(0, 0).data().toInt(), 1);
        QVERIFY(table->columnWidth(5) > table->fontMetrics().horizontalAdvance(QStringLiteral("x").repeated(100)));
    }

    void selectionFollowsSorting()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", description", ", 'b'"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 09:00:00", ", description", ", 'a'"));
        QVERIFY(insertDocument(3, "invoice", 1, "2026-12-17 07:00:00", ", description", ", 'c'"));
        auto form = browser(&m_owner);
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        table->sortByColumn(5, Qt::AscendingOrder);
        table->selectRow(2);
        QCOMPARE(form->selected(), QList<int>({ 3 }));
        std::unique_ptr<Document> document(form->currentDocument());
        QVERIFY(document);
        QCOMPARE(document->id(), 3);
        table->selectRow(0);
        QCOMPARE(form->selected(), QList<int>({ 2 }));

        // A row deleted since it was listed is no document.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM document WHERE id = 2")));
        QVERIFY(!form->currentDocument());
        QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("Dokument nije pronađen")));
        table->clearSelection();
        QVERIFY(!form->currentDocument());
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Potrebno je prvo odabrati 1 dokument, odabrano  0")));
    }

    // A column added to the browser's statement moves the others along: each delegate, the
    // stretched customer and the ids read for the selection stay with their aliases.
    void addedColumnKeepsTheColumnsTheirDelegates_data() { TestDatabase::addDriverRows(); }
    void addedColumnKeepsTheColumnsTheirDelegates()
    {
        ENGINE_DATABASE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 09:00:00", ", fiscal_id", ", -2"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 10:00:00", ", fiscal_id", ", 71"));
        const auto shipped = DocumentSearchForm::browseStatement;
        const auto restore = qScopeGuard([shipped] { DocumentSearchForm::browseStatement = shipped; });
        DocumentSearchForm::browseStatement = [shipped] {
            QString statement = shipped();
            return statement.replace(QStringLiteral("SELECT d.id ID, "),
                                     QStringLiteral("SELECT d.type Vrsta, d.id ID, "));
        };
        auto form = browser(&m_owner);
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Vrsta"));
        QStringList delegated;
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const QString alias = table->model()->headerData(c, Qt::Horizontal).toString();
            QAbstractItemDelegate *delegate = table->itemDelegateForColumn(c);
            if (delegate)
                delegated << alias + QLatin1Char(' ') + QLatin1String(delegate->metaObject()->className());
            if (table->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch)
                delegated << alias + QStringLiteral(" stretched");
        }
        QCOMPARE(delegated,
                 QStringList({ "Klijent stretched", "FiskalID FiscalIdDelegate", "Ukupno DecimalNumberDelegate" }));
        table->selectRow(1);
        QCOMPARE(form->selected(), QList<int>({ 1 }));
    }

    void newDocuments_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<double>("sign");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<double>("installment");
        for (const auto &[driver, name] : browserDrivers()) {
            QTest::addRow("%s reversal", name) << driver << "on_nullify_clicked" << -1.0 << true << 30.0;
            QTest::addRow("%s duplicate", name) << driver << "on_duplicate_clicked" << 1.0 << false << 30.0;
            QTest::addRow("%s return", name) << driver << "on_reclamation_clicked" << -1.0 << true << -30.0;
        }
    }
    void newDocuments()
    {
        QFETCH(QString, slot);
        QFETCH(double, sign);
        QFETCH(bool, linked);
        QFETCH(double, installment);
        ENGINE_DATABASE();
        Document source;
        source.init();
        source.setTypeId(1);
        source.setStatus(QStringLiteral("ok"));
        source.setCode(QStringLiteral("R-1"));
        source.setCustomerId(6);
        source.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Kafa"), 2, 3.5));
        source.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Voda"), 1.5, 3));
        auto *paid = DocumentDatabase::payment(1, 10.5);
        paid->setReceived(20);
        source.documentPaymentModel->add(paid);
        source.installmentModel->add(DocumentDatabase::installment(EngineDatabase::now(), 30));
        source.fiscal->setSignature(QStringLiteral("SIG"));
        QVERIFY(source.dbSave());
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("UPDATE document SET fiscal_id = 9, remote_id = 4, number = 3 WHERE id = %1").arg(source.id())));
        if (DocumentOptionModel::instance()->rows.isEmpty()) {
            auto *option = new DocumentOption;
            option->insert(QStringLiteral("id"), 77);
            option->insert(QStringLiteral("name"), QStringLiteral("Neispravno"));
            DocumentOptionModel::instance()->add(option);
        }
        const int documents = count("document"), lines = count("document_item");

        auto form = browser(&m_owner, { source.id() });
        Dialogs dialogs;
        QVERIFY(QMetaObject::invokeMethod(form.get(), slot.toLatin1().constData()));
        QCOMPARE(dialogs.others, 0);
        Document *made = m_core->openDocumentModel()->current();
        QVERIFY(made);
        QCOMPARE(made->saveState(), Record::New);
        QCOMPARE(made->status(), QStringLiteral("open"));
        for (const char *key : { "id", "code", "number", "fiscal_id", "remote_id" })
            QVERIFY2(made->value(QLatin1String(key)).isNull(), key);
        QCOMPARE(made->documentId(), linked ? source.id() : 0);
        QCOMPARE(made->documentOptionId(), slot == "on_reclamation_clicked" ? 77 : 0);
        QCOMPARE(made->customerId(), 6);
        QCOMPARE(static_cast<DocumentItem *>(made->documentItemModel->rows.at(1))->quantity(), sign * 1.5);
        auto *payment = static_cast<DocumentPayment *>(made->documentPaymentModel->rows.at(0));
        QCOMPARE(payment->price(), sign * 10.5);
        QCOMPARE(payment->received(), sign * 20);
        QCOMPARE(made->installmentModel->rows.at(0)->value(QStringLiteral("amount")).toDouble(), installment);
        QVERIFY(made->fiscal->signature().isEmpty());
        QCOMPARE(made->documentGraphModel->rowCount(), 0);
        QCOMPARE(count("document"), documents);
        QCOMPARE(count("document_item"), lines);
    }

    // With no row or two rows selected, no operation makes a document or closes the window.
    void nothingOrManySelected()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", status", ", 'ok'"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 09:00:00", ", status", ", 'ok'"));
        Dialogs dialogs;
        QSignalSpy handed(m_core->openDocumentModel(), &OpenDocumentModel::currentChanged);
        for (const QList<int> &ids : { QList<int>(), QList<int>({ 1, 2 }) }) {
            for (const char *slot : { "on_nullify_clicked", "on_duplicate_clicked", "on_reclamation_clicked" }) {
                auto form = browser(&m_owner, ids);
                QVERIFY(QMetaObject::invokeMethod(form.get(), slot));
                QVERIFY2(!form->isHidden(), slot);
            }
        }
        QCOMPARE(handed.count(), 0);
        QCOMPARE(dialogs.others, 0);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("Niste odabrali dokument")), 4);
    }

    void returnReasonDialog()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", status", ", 'ok'"));
        auto *options = DocumentOptionModel::instance();
        const QList<Record *> kept = options->rows;
        options->rows.clear();
        auto form = browser(&m_owner, { 1 });
        Dialogs dialogs;
        QSignalSpy handed(m_core->openDocumentModel(), &OpenDocumentModel::currentChanged);
        form->on_reclamation_clicked();
        options->rows = kept;
        QCOMPARE(dialogs.others, 1);
        QCOMPARE(handed.count(), 0);
        QVERIFY(form->selected() == QList<int>({ 1 }));
    }

    void manualFiscalisation_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("open") << "'open', 4, 0, 1" << true
                              << "Dokument je otvoren, fiskalizacija je dozvoljena samo na formi za prodaju";
        // The invoice without VAT is not sent to the back office, so only the sales screen numbers it.
        QTest::newRow("no number") << "'ok', 0, 0, 2" << false
                                   << "Dokument je je potrebno zaključiti na glavnoj formi da bi dobio redni broj";
        QTest::newRow("fiscalised") << "'ok', 4, 5, 1" << false << "Dokument je vec fiskalizovan";
        QTest::newRow("marked fiscalised") << "'ok', 4, -1, 1" << false << "Dokument je vec fiskalizovan";
        QTest::newRow("type not fiscal") << "'ok', 4, 5, 4" << true << "Ova vrsta dokumenta se ne fiskalizuje";
        QTest::newRow("passes") << "'ok', 4, 0, 1" << false << QString();
        QTest::newRow("corrective") << "'ok', 4, 5, 1" << true << QString();
        QTest::newRow("missing type") << "'ok', 4, 0, 99" << false << QString();
    }
    void manualFiscalisation()
    {
        QFETCH(QString, values);
        QFETCH(bool, ctrl);
        QFETCH(QString, refusal);
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type, issue_date, status, number, "
                                                      "fiscal_id, type_id) VALUES (1, 'invoice', '2026-12-17 "
                                                      "08:00:00', %1)")
                                           .arg(values)));
        QVERIFY(insertLine(1, 1, 3.5));
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        auto form = browser(&m_owner, { 1 });
        QSignalSpy changed(form.get(), &DocumentSearchForm::dataChanged);
        holdCtrl(form.get(), ctrl);
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("printReceipt")), Qt::LeftButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier);
        Fiscalizer::one = nullptr;
        QVERIFY(form->selected().isEmpty());
        if (!refusal.isEmpty()) {
            QVERIFY2(m_log->contains(QtCriticalMsg, refusal), qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
            QVERIFY(fiscalizer.fiscalized.isEmpty());
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(fiscalizer.fiscalized, QList<int>({ 1 }));
        QCOMPARE(changed.count(), 1);
        emit m_core->fiscalReceiptCompleted();
        QCOMPARE(changed.count(), 2);
        // The browser keeps what it handed over until it closes.
        auto *handed = form->findChild<Document *>();
        QVERIFY(handed);
        QCOMPARE(handed->fiscal->value(QStringLiteral("corrective")).toBool(), ctrl);
    }

    // A closed, numbered, unfiscalised invoice goes to the fiscal printer once: one receipt
    // on the device, its number stored with the document; a second click is refused.
    void manualFiscalisationOnThePrinter_data() { TestDatabase::addDriverRows(); }
    void manualFiscalisationOnThePrinter()
    {
        ENGINE_DATABASE();
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document (id, type, issue_date, status, number, fiscal_id, type_id, supplier_id, user_id, "
            "shift_id) VALUES (1, 'invoice', '2026-12-17 08:00:00', 'ok', 4, 0, 1, 2, 1, 1)")));
        QVERIFY(insertLine(1, 2, 3.5));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment (document_id, payment_type_id, type, received, price) VALUES (1, 1, 0, 7, 7)")));
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        rig.device.receiptNumber = 41;
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        auto form = browser(&m_owner, { 1 });
        QSignalSpy changed(form.get(), &DocumentSearchForm::dataChanged);
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("printReceipt")), Qt::LeftButton);
        QVERIFY(rig.waitUntilIdle());
        QVERIFY2(rig.device.receiptNumber == 42, qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_id FROM document WHERE id = 1")).toInt(), 42);

        form->filterReload();
        select(*form, { 1 });
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("printReceipt")), Qt::LeftButton);
        Fiscalizer::one = nullptr;
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Dokument je vec fiskalizovan")));
        QCOMPARE(rig.device.receiptNumber, 42);
    }

    void ticket()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", status", ", 'open'"));
        auto form = browser(&m_owner, { 1 });
        form->on_printTicket_clicked();
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Document printer not set")));
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/bo-tickets"), &tickets);
        m_core->setPrinter(QStringLiteral("/bo-tickets"));
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("printTicket")), Qt::LeftButton);
        Object::objectMap.remove(QStringLiteral("/bo-tickets"));
        QCOMPARE(tickets.printed.size(), 1);
        QVERIFY(!tickets.printed.first().force);
    }

    void marks_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        for (const auto &[driver, name] : browserDrivers()) {
            const QString status = QStringLiteral("status");
            QTest::addRow("%s close deleted", name) << driver << "on_markOK_clicked" << false << "status = 'deleted'"
                                                    << "Zaključi dokument"
                                                    << "" << status << "ok";
            QTest::addRow("%s close closed", name) << driver << "on_markOK_clicked" << false << "status = 'ok'"
                                                   << ""
                                                   << "Dokument je već označen kao završen" << status << "ok";
            QTest::addRow("%s close open", name)
                << driver << "on_markOK_clicked" << false << "status = 'open'"
                << ""
                << "Otvorene dokumente možete zaključiti preko glavne forme za prodaju" << status << "open";
            QTest::addRow("%s reopen open", name) << driver << "on_markOK_clicked" << true << "status = 'open'"
                                                  << ""
                                                  << "Dokument je već označen kao otvoren" << status << "open";
            QTest::addRow("%s reopen closed", name) << driver << "on_markOK_clicked" << true << "status = 'ok'"
                                                    << "Otvoriti dokument"
                                                    << "" << status << "open";
            QTest::addRow("%s reopen declined", name) << driver << "on_markOK_clicked" << true << "status = 'ok'"
                                                      << "Odustani"
                                                      << "" << status << "ok";
            const QString fiscal = QStringLiteral("COALESCE(fiscal_id, 0)");
            QTest::addRow("%s fiscal", name) << driver << "on_markFiscal_clicked" << false << "status = 'ok'"
                                             << "Označi fiskalizovan"
                                             << "" << fiscal << "-1";
            QTest::addRow("%s fiscal again", name) << driver << "on_markFiscal_clicked" << false << "fiscal_id = 5"
                                                   << ""
                                                   << "Dokument je već fiskalizovan" << fiscal << "5";
            QTest::addRow("%s not fiscal", name) << driver << "on_markFiscal_clicked" << true << "fiscal_id = 5"
                                                 << "Označi NEfiskalizovan"
                                                 << "" << fiscal << "0";
            QTest::addRow("%s not fiscal again", name)
                << driver << "on_markFiscal_clicked" << true << "fiscal_id = NULL"
                << ""
                << "Dokument je već NEfiskalizovan" << fiscal << "0";
            const QString remote = QStringLiteral("COALESCE(remote_id, 0)");
            QTest::addRow("%s synced", name) << driver << "on_markRemoteId_clicked" << false << "remote_id = NULL"
                                             << "Označi kao sihronizovan"
                                             << "" << remote << "-1";
            QTest::addRow("%s synced again", name) << driver << "on_markRemoteId_clicked" << false << "remote_id = 4"
                                                   << ""
                                                   << "Dokument je već sinhronizovan" << remote << "4";
            QTest::addRow("%s not synced", name) << driver << "on_markRemoteId_clicked" << true << "remote_id = 4"
                                                 << "Označi kao NEsihronizovan"
                                                 << "" << remote << "0";
            QTest::addRow("%s number exists", name) << driver << "on_generateCode_clicked" << false << "number = 3"
                                                    << ""
                                                    << "Dokument ima generisan broj"
                                                    << "number"
                                                    << "3";
            QTest::addRow("%s delete", name) << driver << "on_markDeleted_clicked" << false << "status = 'open'"
                                             << "Obriši dokument"
                                             << "" << status << "deleted";
            QTest::addRow("%s delete deleted", name)
                << driver << "on_markDeleted_clicked" << false << "status = 'deleted'"
                << ""
                << "Dokument je već označen kao obrisan" << status << "deleted";
            QTest::addRow("%s delete coded", name)
                << driver << "on_markDeleted_clicked" << false << "code = 'R-1'"
                << ""
                << "Dokument je iskoristio redni broj, ne može se obrisati." << status << "ok";
            QTest::addRow("%s delete fiscal", name)
                << driver << "on_markDeleted_clicked" << false << "fiscal_id = -1"
                << ""
                << "Dokument je fiskalizovan, ne može se obrisati." << status << "ok";
            QTest::addRow("%s delete synced", name)
                << driver << "on_markDeleted_clicked" << false << "remote_id = 4"
                << ""
                << "Dokument je fiskalizovan, ne može se obrisati." << status << "ok";
        }
    }
    void marks()
    {
        QFETCH(QString, slot);
        QFETCH(bool, ctrl);
        QFETCH(QString, set);
        QFETCH(QString, answer);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", status", ", 'ok'"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET %1 WHERE id = 1").arg(set)));
        const QVariantList before
            = BazaTestDatabase::rows(QStringLiteral("SELECT status, COALESCE(code, '') FROM document")).value(0);
        auto form = browser(&m_owner, { 1 });
        QSignalSpy changed(form.get(), &DocumentSearchForm::dataChanged);
        Dialogs dialogs(answer);
        holdCtrl(form.get(), ctrl);
        QVERIFY(QMetaObject::invokeMethod(form.get(), slot.toLatin1().constData()));
        holdCtrl(form.get(), false);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT %1 FROM document WHERE id = 1").arg(stored)).toString(),
                 expected);
        // A document stored neither "ok" nor coded takes the moment of a save as its issue
        // date (the document's own saving rule, kept): closing a deleted one and deleting an
        // open one move it, reopening a closed one does not.
        const bool saved = refusal.isEmpty() && answer != QLatin1String("Odustani");
        const bool moved = saved && before.value(0).toString() != QLatin1String("ok") && before.value(1).toString().isEmpty();
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT issue_date FROM document WHERE id = 1")).toDateTime(),
                 moved ? EngineDatabase::now() : QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
        if (!refusal.isEmpty()) {
            QVERIFY2(m_log->contains(QtCriticalMsg, refusal), qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
            QVERIFY(dialogs.boxes.isEmpty());
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(dialogs.boxes.size(), 1);
        QVERIFY(dialogs.boxes.first().startsWith(QStringLiteral("Izmjena dokumenta|Da li želite da ")));
        QVERIFY(dialogs.buttons.contains(QStringLiteral("Odustani")));
        QCOMPARE(changed.count(), answer == QLatin1String("Odustani") ? 0 : 1);
        if (slot == QLatin1String("on_markFiscal_clicked") && !ctrl)
            QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_closure_id FROM document WHERE id = 1")).toInt(), 1);
        if (answer == QString::fromUtf8("Zaključi dokument"))   // closed again, it takes a number
            QVERIFY(EngineDatabase::value(QStringLiteral("SELECT number FROM document WHERE id = 1")).toInt() > 0);
    }

    void removeSelected_data() { TestDatabase::addDriverRows(); }
    void removeSelected()
    {
        ENGINE_DATABASE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", description", ", 'b'"));
        QVERIFY(insertDocument(2, "estimate", 4, "2026-12-17 09:00:00", ", description", ", 'c'"));
        QVERIFY(insertDocument(3, "estimate", 4, "2026-12-17 07:00:00", ", description", ", 'a'"));
        QVERIFY(insertDocument(4, "estimate", 4, "2026-12-17 06:00:00", ", description", ", 'd'"));
        auto form = browser(&m_owner);
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        table->sortByColumn(5, Qt::AscendingOrder);
        select(*form, { 1, 2, 3 });
        Dialogs dialogs(QString::fromUtf8("obriši"));
        form->on_remove_clicked();
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Brisanje nije dozvoljeno za dokument  1")));
        QCOMPARE(dialogs.boxes.size(), 2);
        QVERIFY(dialogs.boxes.first().startsWith(QStringLiteral("Brisanje dokumenta|Da li ste sigurni da zelite da obrisete dokument id = ")));
        const QList<QVariantList> rows
            = BazaTestDatabase::rows(QStringLiteral("SELECT id, COALESCE(status, '') FROM document ORDER BY id"));
        QCOMPARE(rows.value(0).value(1).toString(), QString());
        QCOMPARE(rows.value(1).value(1).toString(), QStringLiteral("deleted"));
        QCOMPARE(rows.value(2).value(1).toString(), QStringLiteral("deleted"));
        QCOMPARE(rows.value(3).value(1).toString(), QString());
        // The list was read again: its status column shows the deletions.
        QStringList shown;
        for (int row = 0; row < 4; ++row)
            shown << table->model()->index(row, 6).data().toString();
        QCOMPARE(shown.count(QStringLiteral("deleted")), 2);
    }

    void summaryInvoice_data() { TestDatabase::addDriverRows(); }
    void summaryInvoice()
    {
        ENGINE_DATABASE();
        const int a = storedSale(1, 6, "ok", "SIG-A");
        const int b = storedSale(1, 6, "ok", "SIG-B", 1);
        const int estimate = storedSale(4, 6, "ok", "SIG-C");
        const int open = storedSale(1, 6, "open", "SIG-D");
        const int unsigned_ = storedSale(1, 6, "ok", "");
        const int other = storedSale(1, 0, "ok", "SIG-E");
        QVERIFY(a && b && estimate && open && unsigned_ && other);
        const int documents = count("document");
        auto form = browser(&m_owner, { a, b, estimate, open, unsigned_, other });
        QSignalSpy handed(m_core->openDocumentModel(), &OpenDocumentModel::currentChanged);
        form->summary();
        QCOMPARE(handed.count(), 1);
        Document *summary = m_core->openDocumentModel()->current();
        QCOMPARE(summary->typeId(), 12);
        QCOMPARE(summary->customerId(), 6);
        QCOMPARE(summary->saveState(), Record::New);
        QCOMPARE(count("document"), documents);
        QCOMPARE(summary->documentGraphModel->rowCount(), 2);
        auto *first = static_cast<DocumentGraph *>(summary->documentGraphModel->rows.at(0));
        QCOMPARE(first->layer(), QStringLiteral("summary"));
        QCOMPARE(first->childId(), a);
        QVERIFY(qAbs(first->weight() - 7.0) < 0.01);
        QCOMPARE(first->name(), QStringLiteral("SIG-A"));
        QCOMPARE(first->value(QStringLiteral("version")).toLongLong(),
                 QDateTime(QDate(2026, 12, 17), QTime(8, 0)).toSecsSinceEpoch());
        QCOMPARE(summary->documentItemModel->rows.size(), 1);
        QCOMPARE(static_cast<DocumentItem *>(summary->documentItemModel->rows.at(0))->quantity(), 3.0);
        QCOMPARE(summary->documentPaymentModel->rows.size(), 1);
        QCOMPARE(static_cast<DocumentPayment *>(summary->documentPaymentModel->rows.at(0))->price(), 10.5);
        // The summary's models are the only holders left: the invoices let go of what they
        // handed over, so it is freed with the summary.
        QCOMPARE(summary->documentItemModel->rows.at(0)->observerCount(), 1);
        QCOMPARE(summary->documentPaymentModel->rows.at(0)->observerCount(), 1);
        for (const QString &text : { QStringLiteral("Dokument %1 nije vrsta dokumenta 'invoice'").arg(estimate),
                                     QStringLiteral("Dokument %1 nema status 'ok'").arg(open),
                                     QStringLiteral("Dokument %1 nije fiskalzovan 'ok'").arg(unsigned_),
                                     QString::fromUtf8("Dokument %1 nema istog kupca kao početni dokument").arg(other) })
            QVERIFY2(m_log->contains(QtCriticalMsg, text), qPrintable(text));

        // Every invoice refused: nothing is handed over or written.
        auto refused = browser(&m_owner, { estimate, open });
        refused->summary();
        QCOMPARE(handed.count(), 1);
        QCOMPARE(count("document"), documents);
    }

    void corrective_data() { TestDatabase::addDriverRows(); }
    void corrective()
    {
        ENGINE_DATABASE();
        const int a = storedSale(1, 6, "ok", "");
        const int b = storedSale(1, 6, "ok", "SIG-B");
        const int documents = count("document");
        auto two = browser(&m_owner, { a, b });
        two->errorCorrective();
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Potrebno je odabrati 1 dokument")));
        QCOMPARE(count("document"), documents);
        auto form = browser(&m_owner, { a });
        form->errorCorrective();
        Document *copy = m_core->openDocumentModel()->current();
        QCOMPARE(copy->typeId(), 14);
        QVERIFY(copy->id() > 0);
        QCOMPARE(count("document"), documents + 1);
        const QVariantList link = BazaTestDatabase::rows(QStringLiteral(
            "SELECT parent_id, child_id, layer, COALESCE(name, ''), weight FROM document_graph")).value(0);
        QCOMPARE(link.mid(0, 4), QVariantList({ copy->id(), a, "error_corrective", "" }));
        QVERIFY(qAbs(link.value(4).toDouble() - 7.0) < 0.01);
    }

    void previews_data() { TestDatabase::addDriverRows(); }
    void previews()
    {
        ENGINE_DATABASE();
        TempWorkDir dir;
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00"));
        QVERIFY(insertLine(1, 2, 3.5));
        QVERIFY(insertDocument(2, "estimate", 4, "2026-12-17 09:00:00"));
        auto form = browser(&m_owner, { 1, 2 });
        form->previewReport(7);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("ERROR report  7")), 2);
        select(*form, { 2 });
        form->previewReport(0);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("ERROR report  0")), 1);
        // The document's own template, rendered by the report engine and printed from the preview.
        select(*form, { 1 });
        const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
        Dialogs dialogs(QString(), QString(), pdf);
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("preview")), Qt::LeftButton);
        QCOMPARE(dialogs.previews, 1);
        QCOMPARE(dialogs.others, 0);
        QVERIFY(QFile::exists(pdf));
        if (!PrintedPdf::textToolPresent())
            QSKIP("no pdftotext program");
        const QString printed = PrintedPdf::text(pdf);
        QVERIFY2(printed.contains(QLatin1String("Kafa")), qPrintable(printed));
    }

    // Descriptions far past the columns' declared 255 characters (SQLite keeps them whole;
    // MariaDB refuses them at the insert, so there is nothing to list there) are listed,
    // exported and copied whole, and nothing is written. The "Lokacija" field stays empty,
    // read-only and out of the filter.
    void longDescriptionsAndLocation()
    {
        if (!XlsxReader::unzipAvailable())
            QSKIP("no unzip program");
        ENGINE_SQLITE();
        TempWorkDir dir;
        const QString note = QStringLiteral("Napomena ").repeated(700);
        const QString text = QString::fromUtf8("Kafa sa šlagom ").repeated(300);
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", description, status", ", '" + note + "', 'ok'"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, description, "
                                                      "quantity, price, total) VALUES (1, 1, '%1', 1, 3.5, 3.5)")
                                           .arg(text)));
        const int documents = count("document"), lines = count("document_item");
        auto form = browser(&m_owner, { 1 });
        auto *table = form->findChild<QTableView *>(QStringLiteral("tableView"));
        QCOMPARE(table->model()->index(0, 5).data().toString(), note);

        auto *location = form->findChild<QLineEdit *>(QStringLiteral("code"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("label_4"))->text(), QStringLiteral("Lokacija"));
        QVERIFY(location->isReadOnly());
        QVERIFY(location->text().isEmpty());
        location->setText(QStringLiteral("MP9"));
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("filter")), Qt::LeftButton);
        QCOMPARE(listed(*form), QList<int>({ 1 }));
        QCOMPARE(location->text(), QStringLiteral("MP9"));

        select(*form, { 1 });
        const QString file = dir.filePath(QStringLiteral("long.xlsx"));
        TableView::setFileOpener([](const QUrl &) { return true; });
        {
            Dialogs dialogs(QString(), file);
            form->exportDocuments();
        }
        TableView::setFileOpener(nullptr);
        XlsxReader workbook;
        QVERIFY2(workbook.read(file), qPrintable(workbook.error()));
        QCOMPARE(workbook.cell("H2").toString(), text);

        select(*form, { 1 });
        form->on_duplicate_clicked();
        Document *copy = m_core->openDocumentModel()->current();
        QVERIFY(copy);
        QCOMPARE(copy->value(QStringLiteral("description")).toString(), note);
        QCOMPARE(static_cast<DocumentItem *>(copy->documentItemModel->rows.at(0))->description(), text);
        QCOMPARE(count("document"), documents);
        QCOMPARE(count("document_item"), lines);
    }

    void jsonView()
    {
        ENGINE_SQLITE();
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-17 08:00:00", ", description", ", 'Opis JSON'"));
        auto form = browser(&m_owner, { 1 });
        form->documentToJson();
        QPlainTextEdit *view = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            view = view ? view : qobject_cast<QPlainTextEdit *>(widget);
        QVERIFY(view);
        QVERIFY(view->toPlainText().contains(QStringLiteral("Opis JSON")));
        QCOMPARE(view->size(), QSize(800, 800));
        view->close();
    }

    void exportWorkbook_data() { TestDatabase::addDriverRows(); }
    void exportWorkbook()
    {
        if (!XlsxReader::unzipAvailable())
            QSKIP("no unzip program");
        ENGINE_DATABASE();
        TempWorkDir dir;
        const int a = storedSale(1, 6, "ok", "SIG-A", 1.5);
        const int b = storedSale(4, 0, "ok", "");
        // The same moment as SQLite may hold it, in UTC: written as the local time it was.
        if (BazaTestDatabase::isSqlite())
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("UPDATE document SET issue_date = '2026-12-17T07:00:00Z' WHERE id = %1").arg(a)));
        auto form = browser(&m_owner, { a, b });
        const QString file = dir.filePath(QStringLiteral("listing.xlsx"));
        QList<QUrl> opened;
        TableView::setFileOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        Dialogs dialogs(QString(), file);
        form->exportDocuments();
        TableView::setFileOpener(nullptr);
        QCOMPARE(dialogs.files, 1);
        QCOMPARE(opened, QList<QUrl>({ QUrl::fromLocalFile(file) }));
        XlsxReader workbook;
        QVERIFY2(workbook.read(file), qPrintable(workbook.error()));
        QCOMPARE(workbook.cell("P1").toString(), QStringLiteral("Fiskalni broj"));
        // Both were issued at the same moment: the list orders by issue time only, so
        // which comes first is the database's choice.
        const bool aFirst = workbook.cell("A2").toDouble() == double(a);
        const QString rowA = aFirst ? QStringLiteral("2") : QStringLiteral("3");
        const QString rowB = aFirst ? QStringLiteral("3") : QStringLiteral("2");
        QCOMPARE(workbook.cell("A" + rowA).toDouble(), double(a));
        QCOMPARE(workbook.cell("B" + rowA).toString(), QString::fromUtf8("RAČUN"));
        // The issue time is a date cell: days since 1899-12-30, the time of day the fraction.
        const double issued = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 17)) + 8.0 / 24;
        QVERIFY2(qAbs(workbook.cell("D" + rowA).toDouble() - issued) < 1e-6, qPrintable(workbook.cell("D" + rowA).toString()));
        QCOMPARE(workbook.format("D" + rowA), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        QCOMPARE(workbook.cell("E" + rowA).toString(), QStringLiteral("Petar Petrovic"));
        QCOMPARE(workbook.cell("I" + rowA).toDouble(), 1.5);
        QCOMPARE(workbook.cell("N" + rowA).toString(), QStringLiteral("SIG-A"));
        QCOMPARE(workbook.cell("A" + rowB).toDouble(), double(b));
        QVERIFY(workbook.cell("N" + rowB).toString().isEmpty());
        QVERIFY(workbook.cell("A4").isNull());

        // With nothing selected the browser says so; no file is asked for or written.
        select(*form, {});
        const QString empty = dir.filePath(QStringLiteral("empty.xlsx"));
        Dialogs none(QString(), empty);
        form->exportDocuments();
        QCOMPARE(none.files, 0);
        QVERIFY(!QFile::exists(empty));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Niste odabrali dokument")));
    }
    // The list sums only the lines of the period's documents: against the statement that
    // sums every document's lines first, the same columns, rows, values and order for
    // every filter, set and open period sides included.
    void browseSameRowsAsWholeSum_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<int>("radio");
        const QDateTime day(QDate(2026, 12, 17), QTime(0, 0));
        const QDateTime next = day.addDays(1);
        struct Case
        {
            const char *name;
            QDateTime start, end;
            const char *type, *min, *max;
            int radio;
        };
        const Case cases[] = {
            { "day", day, next, "%", "", "", 0 },
            { "day, lower bound", day, next, "%", "5", "", 0 },
            { "day, upper bound", day, next, "%", "", "4", 0 },
            { "day, both bounds", day, next, "%", "2", "4", 0 },
            { "day, fiscalised", day, next, "%", "", "", 1 },
            { "day, not fiscalised", day, next, "%", "", "", 2 },
            { "day, one type", day, next, "estimate", "", "", 0 },
            { "open start", QDateTime(), next, "%", "", "", 0 },
            { "open end", day, QDateTime(), "%", "1", "", 0 },
            { "open", QDateTime(), QDateTime(), "%", "", "30", 0 },
            { "empty period", next.addDays(1), next.addDays(1), "%", "", "", 0 },
        };
        for (const auto &[name, driver] : { std::make_pair("sqlite", TestDatabase::SQLite),
                                            std::make_pair("mariadb", TestDatabase::MariaDB) }) {
            for (const Case &c : cases)
                QTest::addRow("%s: %s", name, c.name) << driver << c.start << c.end << c.type << c.min << c.max
                                                      << c.radio;
        }
    }
    void browseSameRowsAsWholeSum()
    {
        ENGINE_DATABASE();
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, type);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(int, radio);
        // Around the day 2026-12-17: its bounds, neighbours with lines, a refund, a
        // document without lines, one without a type. No two share a moment: the whole
        // sum leaves their order to the plan (written order here, the other way round
        // there), the list keeps them in written order.
        QVERIFY(insertDocument(1, "invoice", 1, "2026-12-16 23:59:59"));
        QVERIFY(insertDocument(2, "invoice", 1, "2026-12-17 00:00:00", ", fiscal_id", ", 7"));
        QVERIFY(insertDocument(3, "invoice", 1, "2026-12-17 09:30:00", ", customer_id", ", 6"));
        QVERIFY(insertDocument(4, "estimate", 4, "2026-12-17 12:00:00"));
        QVERIFY(insertDocument(5, "invoice", 1, "2026-12-18 00:00:00"));
        QVERIFY(insertDocument(6, "invoice", 1, "2026-12-20 10:00:00", ", fiscal_id", ", 8"));
        QVERIFY(insertDocument(7, QString(), 1, "2026-12-17 08:00:00"));
        QVERIFY(insertDocument(8, "invoice", 1, "2026-12-17 10:00:00"));
        QVERIFY(insertDocument(9, "estimate", 4, "2026-12-17 23:59:59"));
        for (int id : { 1, 2, 3, 5, 6, 7, 9 })
            QVERIFY(insertLine(id, id, 1.1));
        QVERIFY(insertLine(3, 3, 2.2));
        QVERIFY(insertLine(8, -2, 3.3));

        auto *form = new DocumentSearchForm(&m_owner);
        auto *types = form->findChild<QComboBox *>(QStringLiteral("type"));
        types->setCurrentIndex(types->findText(type));
        QCOMPARE(types->currentText(), type);
        form->findChild<QLineEdit *>(QStringLiteral("priceMin"))->setText(min);
        form->findChild<QLineEdit *>(QStringLiteral("priceMax"))->setText(max);
        const QStringList radios { "radioButton", "radioButton_2", "radioButton_3" };
        form->findChild<QRadioButton *>(radios.at(radio))->setChecked(true);
        form->filterDate(start, end);
        // The column names, then each row's cells.
        const auto texts = [](const QAbstractItemModel *model) {
            QStringList lines;
            for (int column = 0; column < model->columnCount(); ++column)
                lines << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < model->columnCount(); ++column)
                    cells << model->index(row, column).data().toString();
                lines << cells.join(QLatin1Char('|'));
            }
            return lines;
        };
        const QStringList shown = texts(form->findChild<QTableView *>(QStringLiteral("tableView"))->model());
        delete form;

        SqlQuery whole(QSqlDatabase {});
        QVERIFY(whole.prepare(QStringLiteral(
            "SELECT d.id ID, dt.name Dokument, d.issue_date Datum, d.remote_id ServerID, c.name as Klijent, "
            "d.description Opis, d.status Status, d.fiscal_id FiskalID, d.code Sifra, t.total Ukupno FROM document d "
            "LEFT JOIN  (select document_id, sum(total) as total from document_item GROUP BY document_id) t  ON d.id = "
            "t.document_id LEFT JOIN subject c on c.id = d.customer_id LEFT JOIN document_type dt on dt.id = d.type_id "
            "WHERE 1=1 AND d.type LIKE :pType AND (d.customer_id = :pCustomer OR :pCustomer IS NULL) AND (d.supplier_id "
            "= :pSupplier OR :pSupplier IS NULL) AND (d.issue_date < :dtEnd OR :dtEnd IS NULL) AND (d.issue_date >= "
            ":dtStart OR :dtStart IS NULL) AND (t.total >= :priceMin OR :priceMin = 0 OR :priceMin IS NULL) AND (t.total "
            "<= :priceMax OR :priceMax = 0 OR :priceMax IS NULL) AND (:pFiscal = 0 OR (:pFiscal = 1 AND d.fiscal_id IS "
            "NOT NULL AND d.fiscal_id <> 0) OR (:pFiscal = 2 AND (d.fiscal_id IS NULL OR d.fiscal_id = 0))) ORDER BY "
            "d.issue_date desc")));
        const auto stamp = [](const QDateTime &at) {
            return at.isValid() ? QVariant(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(QVariant::String);
        };
        whole.bindValue(QStringLiteral(":pType"), type);
        whole.bindValue(QStringLiteral(":pCustomer"), QVariant(QVariant::Int));
        whole.bindValue(QStringLiteral(":pSupplier"), QVariant(QVariant::Int));
        whole.bindValue(QStringLiteral(":dtStart"), stamp(start));
        whole.bindValue(QStringLiteral(":dtEnd"), stamp(end));
        whole.bindValue(QStringLiteral(":priceMin"), min.isEmpty() ? 0.0 : min.toDouble());
        whole.bindValue(QStringLiteral(":priceMax"), max.isEmpty() ? 0.0 : max.toDouble());
        whole.bindValue(QStringLiteral(":pFiscal"), radio);
        QVERIFY2(whole.exec(), qPrintable(whole.lastError().text()));
        QSqlQueryModel expectedModel;
        expectedModel.setQuery(whole);
        // The dates as the browser shows them: local time in the system's format.
        DateTimeProxyModel expectedShown;
        expectedShown.setSourceModel(&expectedModel);
        QCOMPARE(shown, texts(&expectedShown));
    }
};

QTEST_MAIN(TestDocumentSearchForm)
#include "tst_documentsearchform.moc"
