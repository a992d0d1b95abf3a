// The message windows: the popup of critical messages, the running log view and the user's
// error list, fed by the log handler from the GUI thread and from worker threads.
#include "core/coremessagehandler.h"
#include "core/systemclock.h"
#include "core/job.h"
#include "gui/jobform.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "gui/usermessagesform.h"
#include "tempworkdir.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
// Raises each text as a critical message on a thread of its own.
void criticalsFromWorker(const QStringList &texts)
{
    std::unique_ptr<QThread> worker(QThread::create([texts] {
        for (const QString &text : texts)
            qCritical().noquote() << text;
    }));
    worker->start();
    worker->wait();
}

QStringList rows(QListView *view)
{
    QStringList result;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        result << view->model()->index(r, 0).data().toString();
    return result;
}

QStringList paragraphs(QTextEdit *edit)
{
    QStringList result;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        result << b.text();
    if (result == QStringList{QString()})
        return {};
    return result;
}

QColor lastColour(QTextEdit *edit)
{
    return edit->document()->lastBlock().begin().fragment().charFormat().foreground().color();
}
} // namespace

class TestMessageForms : public QObject
{
    Q_OBJECT

private:
    // The handler writes its log file into the working folder; both live for the whole run.
    std::unique_ptr<TempWorkDir> m_dir;
    MessageHandler *m_handler = nullptr;

    void registerHandler()
    {
        Object::objectMap.clear();
        Object::registerObject(QStringLiteral("/log"), m_handler);
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TempWorkDir>();
        m_handler = new MessageHandler(nullptr);
    }

    void cleanupTestCase()
    {
        delete m_handler;
        Object::objectMap.clear();
    }

    // Tests that feed a form through its slot keep the handler out of the registry: Qt's own
    // debug lines (switched on under CTest) would land in the form as well.
    void init() { Object::objectMap.clear(); }
    void cleanup() { SystemClock::reset(); }

    void popupListsEachCriticalTextOnceNewestFirst()
    {
        registerHandler();
        MessagePopupForm popup;
        auto *view = popup.findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(popup.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!popup.isVisible());
        qWarning() << "samo upozorenje";
        QVERIFY(!popup.isVisible());

        qCritical().noquote() << "Stampac ne odgovara";
        QVERIFY(popup.isVisible());
        // A repeated text moves to the top and leaves the window's size as the user set it;
        // a new one brings the window back to its normal size.
        popup.showMaximized();
        qCritical().noquote() << "Nema papira";
        QCOMPARE(popup.windowState() & Qt::WindowMaximized, Qt::WindowNoState);
        popup.showMaximized();
        qCritical().noquote() << "Stampac ne odgovara";
        qCritical().noquote() << "Stampac ne odgovara";
        QVERIFY(popup.windowState() & Qt::WindowMaximized);
        QCOMPARE(rows(view), (QStringList{"Stampac ne odgovara (3×)", "Nema papira"}));

        // "Obriši sve poruke" empties the list and closes; the next message comes alone.
        auto *clear = popup.findChild<QPushButton *>(QStringLiteral("clear"));
        QCOMPARE(clear->text(), QStringLiteral("Obriši sve poruke"));
        clear->click();
        QVERIFY(!popup.isVisible());
        QVERIFY(popup.messages().isEmpty());
        qCritical().noquote() << "Kasa zatvorena";
        QVERIFY(popup.isVisible());
        QCOMPARE(rows(view), QStringList{"Kasa zatvorena"});
    }

    // The window opens at the bottom right of the screen, below the sales screen's controls,
    // and hides itself 15 s after the last message; a text repeated within 60 s of its last
    // time is listed once with a count.
    void popupStaysOutOfTheWay()
    {
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 19), QTime(14, 0)));
        MessagePopupForm popup;
        auto *view = popup.findChild<QListView *>(QStringLiteral("listView"));
        auto *hide = popup.findChild<QTimer *>(QStringLiteral("hideTimer"));
        QVERIFY(hide);
        popup.newMessage(QStringLiteral("Dokument utice na zalihe"));
        QVERIFY(popup.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(popup.frameGeometry().bottomRight(), screen.bottomRight());
        QVERIFY(popup.width() <= screen.width() / 2);
        QCOMPARE(hide->interval(), 15000);
        QVERIFY(hide->isActive() && hide->isSingleShot());

        SystemClock::setFixed(SystemClock::now().addSecs(59));
        popup.newMessage(QStringLiteral("Dokument utice na zalihe"));
        popup.newMessage(QStringLiteral("Nema papira"));
        SystemClock::setFixed(SystemClock::now().addSecs(59));
        popup.newMessage(QStringLiteral("Dokument utice na zalihe"));
        QCOMPARE(rows(view), (QStringList { "Dokument utice na zalihe (3×)", "Nema papira" }));
        SystemClock::setFixed(SystemClock::now().addSecs(61));
        popup.newMessage(QStringLiteral("Dokument utice na zalihe"));
        QCOMPARE(rows(view), (QStringList { "Dokument utice na zalihe", "Nema papira" }));

        // Left alone, it goes (the wait shortened for the test; each message starts it again).
        hide->setInterval(20);
        popup.newMessage(QStringLiteral("Nema papira"));
        QTRY_VERIFY(!popup.isVisible());
    }

    // Over the till's main window the window keeps the status bar (the printer's field) in
    // sight; and its "Zatvori" works while a modal dialog is open (the cash dialog, over the
    // main window; a question asked of the whole program), pressed as a user presses it.
    void popupLeavesTheStatusBarAndClosesOverADialog_data()
    {
        QTest::addColumn<bool>("overMainWindow");
        QTest::newRow("window-modal over the main window") << true;
        QTest::newRow("application-modal") << false;
    }
    void popupLeavesTheStatusBarAndClosesOverADialog()
    {
        QFETCH(bool, overMainWindow);
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.statusBar()->showMessage(QStringLiteral("Stampac: spreman"));
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessagePopupForm popup(&window);
        popup.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        popup.newMessage(QStringLiteral("Racun nije odstampan"));
        QVERIFY(popup.isVisible());
        const QRect bar(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
        QVERIFY(!popup.frameGeometry().intersects(bar));

        QDialog dialog(overMainWindow ? &window : nullptr);
        dialog.setWindowModality(overMainWindow ? Qt::WindowModal : Qt::ApplicationModal);
        bool closedOverIt = false;
        QTimer::singleShot(0, &dialog, [&] {
            const auto done = qScopeGuard([&] { dialog.reject(); });
            QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
            // Tied to the dialog, the window leaves it the keyboard.
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
            auto *close = popup.findChild<QPushButton *>(QStringLiteral("close"));
            const QPoint at = close->mapTo(&popup, close->rect().center());
            QTest::mouseClick(popup.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            closedOverIt = !popup.isVisible();
        });
        dialog.exec();
        QVERIFY(closedOverIt);
    }

    // What the windows show: the words of a message, without the quotes and empty object
    // names a debug stream writes; the handler's text itself stays as raised.
    void popupShowsPlainWords_data()
    {
        QTest::addColumn<QString>("raised");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty name") << "\"\" \"NetworkError: Connection refused\"" << "NetworkError: Connection refused";
        QTest::newRow("name and count") << "\"PosSync\" Broj grešaka prilikom sinhronizacije  3"
                                        << "PosSync Broj grešaka prilikom sinhronizacije 3";
        QTest::newRow("escaped quote") << "\"Artikal \\\"A\\\" nema cijenu\"" << "Artikal \"A\" nema cijenu";
        QTest::newRow("plain text") << "Stampac nije spreman" << "Stampac nije spreman";
        QTest::newRow("no answer") << "Broj neusphešno sinhronizovanih zapisa: -1\n\"\" \"NetworkError\""
                                   << "Broj neusphešno sinhronizovanih zapisa: nepoznat, server nije dostupan (nema "
                                      "odgovora)\nNetworkError";
        QTest::newRow("a real count") << "Broj neusphešno sinhronizovanih zapisa: -12" << "Broj neusphešno sinhronizovanih zapisa: -12";
        QTest::newRow("inch mark") << "Ekran 15\" nije nadjen" << "Ekran 15\" nije nadjen";
    }
    void popupShowsPlainWords()
    {
        QFETCH(QString, raised);
        QFETCH(QString, shown);
        MessagePopupForm popup;
        popup.newMessage(raised);
        QCOMPARE(popup.messages(), QStringList { shown });
        JobForm form;
        auto *job = new Job(QStringLiteral("posao"));
        form.setJob(job);
        job->setLastError(raised);
        QCOMPARE(job->lastError(), raised);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lastError"))->text(), shown);
    }

    void popupFollowsCriticalsOfOtherThreadsInOrder()
    {
        registerHandler();
        MessagePopupForm popup;
        criticalsFromWorker({"prva", "druga", "treca"});
        QTRY_COMPARE(popup.messages(), (QStringList{"treca", "druga", "prva"}));
        QVERIFY(popup.isVisible());
    }

    void popupIgnoresAPlainCoreHandler()
    {
        // Only a plain CoreMessageHandler is registered: it is not a MessageHandler, so the
        // popup finds nothing to follow, while the logger does follow it.
        Object::objectMap.clear();
        auto *plain = new CoreMessageHandler(nullptr);
        Object::registerObject(QStringLiteral("/log"), plain);
        {
            MessagePopupForm popup;
            MessageLoggerForm logger;
            qCritical().noquote() << "niko ne slusa";
            QVERIFY(!popup.isVisible());
            QVERIFY(popup.messages().isEmpty());
            logger.flush();
            QCOMPARE(paragraphs(logger.findChild<QTextEdit *>()).size(), 1);
        }
        delete plain;
        // The plain handler was the current one; ours takes the messages again.
        delete m_handler;
        m_handler = new MessageHandler(nullptr);
    }

    void userMessagesAreFilledOnlyThroughItsSlot()
    {
        UserMessagesForm errors;
        QCOMPARE(errors.windowTitle(), QStringLiteral("Greške"));
        QCOMPARE(errors.findChild<QPushButton *>(QStringLiteral("clear"))->text(), QStringLiteral("Obriši sve greške"));
        QVERIFY(errors.windowFlags() & Qt::WindowStaysOnTopHint);
        qCritical().noquote() << "ne ide u listu gresaka";
        QVERIFY(!errors.isVisible());
        errors.newMessage(QStringLiteral("a"));
        errors.newMessage(QStringLiteral("b"));
        errors.newMessage(QStringLiteral("a"));
        QVERIFY(errors.isVisible());
        QCOMPARE(rows(errors.findChild<QListView *>()), (QStringList{"a", "b"}));
    }

    void loggerFiltersAndColoursByLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("debug") << int(QtDebugMsg) << "debug" << QColor(Qt::darkGray);
        QTest::newRow("info") << int(QtInfoMsg) << "window" << QColor(Qt::darkGreen);
        QTest::newRow("warning") << int(QtWarningMsg) << "window" << QColor(Qt::black);
        QTest::newRow("critical") << int(QtCriticalMsg) << "popup" << QColor(Qt::red);
        QTest::newRow("fatal") << int(QtFatalMsg) << "popup" << QColor(Qt::red);
        QTest::newRow("unknown type") << 17 << QString() << QColor(Qt::magenta);
    }
    void loggerFiltersAndColoursByLevel()
    {
        QFETCH(int, type);
        QFETCH(QString, box);
        QFETCH(QColor, colour);
        SystemClock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(8, 30, 5, 7)));
        MessageLoggerForm logger;
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        auto *filter = box.isEmpty() ? nullptr : logger.findChild<QCheckBox *>(box);
        for (QCheckBox *b : logger.findChildren<QCheckBox *>())
            b->setChecked(true);

        logger.newMessage(QtMsgType(type), QStringLiteral("poruka\tsa tabom"));
        logger.flush();
        QCOMPARE(paragraphs(edit), QStringList{"08:30:05.007\tporuka\tsa tabom"});
        QCOMPARE(lastColour(edit), colour);

        // Unchecking the level's box drops later messages of that level for good.
        if (filter) {
            filter->setChecked(false);
            logger.newMessage(QtMsgType(type), QStringLiteral("izgubljena"));
            logger.flush();
            filter->setChecked(true);
            QCOMPARE(paragraphs(edit).size(), 1);
        }
    }

    void loggerStartsWithDebugOffAndFollowsWorkerThreads()
    {
        registerHandler();
        MessageLoggerForm logger;
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QCOMPARE(logger.windowTitle(), QStringLiteral("Sistemske Poruke"));
        QVERIFY(logger.findChild<QCheckBox *>(QStringLiteral("popup"))->isChecked());
        QVERIFY(logger.findChild<QCheckBox *>(QStringLiteral("window"))->isChecked());
        QVERIFY(!logger.findChild<QCheckBox *>(QStringLiteral("debug"))->isChecked());

        qDebug() << "programerska";
        criticalsFromWorker({"jedan", "dva"});
        // The messages as raised (not the log lines), in the order they were raised.
        QTRY_VERIFY(paragraphs(edit).filter(QRegularExpression(QStringLiteral("\t(jedan|dva)$"))).size() == 2);
        const QStringList got = paragraphs(edit).filter(QRegularExpression(QStringLiteral("\t(jedan|dva)$")));
        QVERIFY(got.at(0).endsWith(QStringLiteral("\tjedan")));
        QVERIFY(got.at(1).endsWith(QStringLiteral("\tdva")));
        QVERIFY(!got.at(0).contains(QStringLiteral("ERROR")));
        QVERIFY(paragraphs(edit).filter(QStringLiteral("programerska")).isEmpty());
    }

    void loggerKeepsTheLastThousandParagraphs()
    {
        MessageLoggerForm logger;
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        for (int i = 1; i <= MessageLoggerForm::kMaxParagraphs + 1; ++i)
            logger.newMessage(QtWarningMsg, QString::number(i));
        logger.flush();
        QCOMPARE(edit->document()->blockCount(), 1000);
        QVERIFY(edit->document()->firstBlock().text().endsWith(QStringLiteral("\t2")));
        QVERIFY(edit->document()->lastBlock().text().endsWith(QStringLiteral("\t1001")));
    }

    void loggerClearsByButtonAndByF5()
    {
        MessageLoggerForm logger;
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        logger.newMessage(QtWarningMsg, QStringLiteral("x"));
        logger.flush();
        QCOMPARE(paragraphs(edit).size(), 1);
        logger.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        QVERIFY(paragraphs(edit).isEmpty());

        // What is still gathered goes with the text.
        logger.newMessage(QtWarningMsg, QStringLiteral("y"));
        logger.flush();
        logger.newMessage(QtWarningMsg, QStringLiteral("z"));
        logger.show();
        QApplication::setActiveWindow(&logger);
        QVERIFY(QTest::qWaitForWindowActive(&logger));
        QTest::keyClick(edit, Qt::Key_F5);
        QVERIFY(paragraphs(edit).isEmpty());
        logger.flush();
        QVERIFY(paragraphs(edit).isEmpty());
    }

    // A till logs a hundred and more messages a sale: they reach the text together within
    // the flush time, as plain text (a peer's markup is shown, not obeyed), and one long
    // message costs no more than its first characters.
    void loggerWritesGatheredMessagesAsPlainText()
    {
        MessageLoggerForm logger;
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        logger.newMessage(QtWarningMsg, QStringLiteral("<b>debelo</b> <img src=\"x.png\">"));
        logger.newMessage(QtCriticalMsg, QString(5000, QLatin1Char('j')));
        logger.newMessage(QtWarningMsg, QStringLiteral("prvi red\ndrugi red"));
        QTRY_COMPARE_WITH_TIMEOUT(paragraphs(edit).size(), 4, 2 * MessageLoggerForm::kFlushMs + 1000);
        const QStringList got = paragraphs(edit);
        QVERIFY2(got.at(0).endsWith(QStringLiteral("\t<b>debelo</b> <img src=\"x.png\">")), qPrintable(got.at(0)));
        QVERIFY(got.at(1).contains(QString(MessageLoggerForm::kMaxParagraphLength, QLatin1Char('j'))));
        QVERIFY(!got.at(1).contains(QString(MessageLoggerForm::kMaxParagraphLength + 1, QLatin1Char('j'))));
        QVERIFY(got.at(1).endsWith(QStringLiteral("(ukupno 5000 znakova, cijela poruka je u dnevniku)")));
        QCOMPARE(edit->document()->findBlockByNumber(1).begin().fragment().charFormat().foreground().color(),
                 QColor(Qt::red));
        QVERIFY(got.at(2).endsWith(QStringLiteral("\tprvi red")));
        QCOMPARE(got.at(3), QStringLiteral("drugi red"));
    }

    void loggerTitleFollowsItsNameAndThePanelFloats()
    {
        MessageLoggerForm logger;
        logger.setObjectName(QStringLiteral("Poruke"));
        QCOMPARE(logger.windowTitle(), QStringLiteral("Poruke"));

        logger.resize(600, 400);
        logger.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logger));
        auto *edit = logger.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        auto *panel = logger.findChild<QWidget *>(QStringLiteral("actions"));
        QTRY_COMPARE(edit->size(), QSize(600, 400));
        QCOMPARE(panel->geometry().top(), 20);
        QCOMPARE(panel->size(), panel->sizeHint());

        auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
        QCOMPARE(opacity->opacity(), 0.25);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(panel, &enter);
        QCOMPARE(opacity->opacity(), 1.0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(panel, &leave);
        QCOMPARE(opacity->opacity(), 0.25);
    }
};

QTEST_MAIN(TestMessageForms)
#include "tst_messageforms.moc"
