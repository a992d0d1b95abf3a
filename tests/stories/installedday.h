#pragma once

#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/coremessagehandler.h"
#include "core/object.h"
#include "db/baza.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/modaldialog.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/engine/poscore.h"
#include "pos/sales/retail.h"
#include "sim/fakefiscalprinterrig.h"

#include "bazatestdatabase.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

/// What the stories on an installed scenario share: the day lived in a process of its own
/// (the application's models load once per process, as the program starts once per
/// installation) and the teardown of what the configuration built.
namespace InstalledDay {

/// In the test's own process: runs `function` for the current data row in a child process
/// with `childVariable` set, and fails with the child's output when the child fails. False
/// in the child, which then lives the day itself. `skipped` is set when the child skipped.
inline bool runInChild(const char *childVariable, const char *function, int timeoutMs, bool *passed, bool *skipped,
                       QString *output)
{
    if (!qEnvironmentVariableIsEmpty(childVariable))
        return false;
    QProcess day;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childVariable), QStringLiteral("1"));
    // A sanitized day still stops at the first memory error; what is left allocated when it
    // ends (Qt's offscreen platform, a job the printer's thread announced as the day closed)
    // is no fault of the day's, so the leak report at exit is left out, as for the fuzzers.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                                                   + QStringLiteral("detect_leaks=0"));
    day.setProcessEnvironment(env);
    day.setProcessChannelMode(QProcess::MergedChannels);
    day.start(QCoreApplication::applicationFilePath(),
              { QLatin1String(function) + QLatin1Char(':') + QLatin1String(QTest::currentDataTag()) });
    const bool ran = day.waitForStarted(20000) && day.waitForFinished(timeoutMs);
    *output = QString::fromLocal8Bit(day.readAll());
    // KELVORA_STORY_LOG_DIR keeps each day's whole output, for a failure to be read at leisure.
    const QString keep = qEnvironmentVariable("KELVORA_STORY_LOG_DIR");
    if (!keep.isEmpty()) {
        QFile file(keep + QLatin1Char('/') + QLatin1String(function) + QLatin1Char('-')
                   + QLatin1String(QTest::currentDataTag()) + QLatin1String(".log"));
        if (file.open(QIODevice::WriteOnly))
            file.write(output->toLocal8Bit());
    }
    // What failed first, then the end of the day's output (mostly the widgets' teardown).
    // A failure's message may run over several lines, up to its location.
    QStringList failures;
    int messageLines = 0;
    for (const QString &line : output->split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("FAIL!")))
            messageLines = 40;
        if (messageLines > 0 || line.contains(QLatin1String("ERROR: AddressSanitizer"))
            || line.contains(QLatin1String("runtime error")))
            failures << line.left(2000);
        if (line.contains(QLatin1String("Loc: [")))
            messageLines = 0;
        else if (messageLines > 0)
            --messageLines;
    }
    if (!failures.isEmpty())
        output->prepend(failures.join(QLatin1Char('\n')) + QStringLiteral("\n...\n"));
    // A fault the day knows of is said in this process's output too, with its reason.
    for (const QString &line : output->split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("XFAIL")))
            qInfo().noquote() << line.left(2000);
    *skipped = output->contains(QRegularExpression(QStringLiteral("SKIP   : \\w+::") + QLatin1String(function)));
    *passed = ran && day.exitStatus() == QProcess::NormalExit && day.exitCode() == 0;
    return true;
}

/// Deletes what the configuration built, so the process ends without the objects' threads
/// and ports running; what runs in a thread of its own (the fiscal printer) goes first.
inline void tearDown()
{
    QStringList elsewhere;
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it)
        if (it.value() && it.value()->thread() != QThread::currentThread())
            elsewhere << it.key();
    for (const QString &path : qAsConst(elsewhere))
        FakeFiscalPrinterRig::releasePrinter(Object::objectMap.value(path), path);
    QList<QPointer<QObject>> built;
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it)
        if (it.key() != QLatin1String("/") && it.key() != QLatin1String("/db") && !it.value()->isWidgetType())
            built << it.value();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowType() != Qt::Desktop)
            built << w;
    Object::objectMap.clear();
    for (const QPointer<QObject> &object : built)
        delete object.data();
}

/// Answers every dialog with `answer` while it lives; at its end takes down what the
/// configuration built and forgets the answers.
struct Answering
{
    explicit Answering(const std::function<int(QDialog *)> &answer)
    {
        Baza::setDialogRunner(answer);
        ModalDialog::setRunner(answer);
    }
    ~Answering()
    {
        tearDown();
        MainApp::one = nullptr;
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        QThreadPool::globalInstance()->waitForDone();
    }
};

/// The objects of the `pos` scenario a day is lived through, as the configuration built them.
struct PosObjects
{
    MainWindow *window = qobject_cast<MainWindow *>(Object::findObject(QStringLiteral("/gui")));
    Datecs *printer = qobject_cast<Datecs *>(Object::findObject(QStringLiteral("/fp")));
    PosCore *engine = qobject_cast<PosCore *>(Object::findObject(QStringLiteral("/pos-sync")));
    Retail *screen = qobject_cast<Retail *>(Object::findObject(QStringLiteral("/gui/tab/1h/1retail")));
    bool found() const { return window && printer && engine && screen; }
};

/// Waits until the printer has nothing queued, awaited or printing.
inline bool printerIdle(FiscalPrinter *printer, int timeoutMs)
{
    return QTest::qWaitFor(
        [printer] {
            QMutexLocker lock(&printer->mutex);
            return printer->commands.isEmpty() && !printer->waitingResponse() && !printer->currentReceipt
                && printer->receiptQueue.isEmpty();
        },
        timeoutMs);
}

/// What the program logs once its configuration has made its log handler: that handler
/// takes Qt's messages over, so a `LogCapture` made before the start no longer hears them.
/// Follows the handler's warnings and critical messages, from any thread, in the GUI thread.
class ProgramLog : public QObject
{
public:
    /// Starts following the program's handler; false when there is none.
    bool follow()
    {
        CoreMessageHandler *handler = CoreMessageHandler::instance();
        if (!handler)
            return false;
        connect(handler, &CoreMessageHandler::onWarning, this, [this](const QString &text) { warnings << text; });
        connect(handler, &CoreMessageHandler::onCritical, this, [this](const QString &text) { criticals << text; });
        return true;
    }
    /// The pseudo terminals the port named `portName` reported opening, oldest first.
    QStringList pseudoTerminals(const QString &portName) const
    {
        const QRegularExpression opened(QRegularExpression::escape(portName)
                                        + QStringLiteral(" connected to pseudo terminal ([^\"\\s]+)"));
        QStringList slaves;
        for (const QString &text : warnings) {
            const QRegularExpressionMatch match = opened.match(text);
            if (match.hasMatch())
                slaves << match.captured(1);
        }
        return slaves;
    }

    QStringList warnings;
    QStringList criticals;
};

/// The first column of the first row `sql` reads from the installation's database.
inline QVariant storedValue(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0).value(0);
}

/// The first visible widget of class `Widget`: the window a menu entry has just opened.
template<class Widget> Widget *visibleWidget()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *found = qobject_cast<Widget *>(w))
            if (found->isVisible())
                return found;
    return nullptr;
}

/// The entry of the shop's menu ("/retail-menu") reading `text`; null when there is none.
inline QAction *shopMenuEntry(const char *text)
{
    auto *menu = qobject_cast<QMenu *>(Object::findObject(QStringLiteral("/retail-menu")));
    for (QAction *action : menu ? menu->actions() : QList<QAction *>())
        if (action->text() == QString::fromUtf8(text))
            return action;
    return nullptr;
}

/// Opens the document browser from the shop's menu, selects document `id` and presses its
/// fiscalise button; the browser stays open. Null when the browser, the document or the
/// button is not there.
inline DocumentSearchForm *fiscaliseFromBrowser(int id)
{
    QAction *search = shopMenuEntry("Pretraga dokumenata");
    if (!search)
        return nullptr;
    search->trigger();
    auto *browser = visibleWidget<DocumentSearchForm>();
    auto *table = browser ? browser->findChild<QTableView *>(QStringLiteral("tableView")) : nullptr;
    auto *fiscalise = browser ? browser->findChild<QToolButton *>(QStringLiteral("printReceipt")) : nullptr;
    if (!table || !fiscalise)
        return nullptr;
    const QModelIndexList rows
        = table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, id, 1, Qt::MatchExactly);
    if (rows.isEmpty())
        return nullptr;
    table->selectionModel()->select(rows.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->setCurrentIndex(rows.first());
    fiscalise->click();
    return browser;
}

} // namespace InstalledDay

/// In the test's own process: runs the test function's day in a child process (see
/// `InstalledDay::runInChild`), skips or fails with the child, and goes on when it passed.
/// Nothing in the child, which then lives the day itself.
#define INSTALLED_DAY_RUN_CHILD(childVariable, function, timeoutMs)                                                    \
    do {                                                                                                               \
        bool dayPassed = false;                                                                                        \
        bool daySkipped = false;                                                                                       \
        QString dayOutput;                                                                                             \
        if (InstalledDay::runInChild(childVariable, function, timeoutMs, &dayPassed, &daySkipped, &dayOutput)) {       \
            if (daySkipped)                                                                                            \
                QSKIP("the day was skipped on this database");                                                         \
            QVERIFY2(dayPassed,                                                                                        \
                     qPrintable(dayOutput.left(4000) + QStringLiteral("\n...\n") + dayOutput.right(16000)));           \
        }                                                                                                              \
    } while (false)

/// Runs the test function's day in a child process (see `InstalledDay::runInChild`) and
/// returns from the test function in the parent.
#define INSTALLED_DAY_IN_CHILD(childVariable, function, timeoutMs)                                                     \
    do {                                                                                                               \
        INSTALLED_DAY_RUN_CHILD(childVariable, function, timeoutMs);                                                   \
        if (qEnvironmentVariableIsEmpty(childVariable))                                                                \
            return;                                                                                                    \
    } while (false)
