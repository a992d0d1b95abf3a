// The report designer as the tools menu opens it, for an administrator only: made by class
// name with an engine that belongs to the menu, a pane that renders what is typed (errors
// shown there), opening and saving only inside data/report/ whatever the path says, and a
// close with unsaved changes that asks first.
#include "bazatestdatabase.h"
#include "core/object.h"
#include "gui/toolsmenu.h"
#include "logcapture.h"
#include "tempworkdir.h"
#include "trade/reports/reportdesigner.h"
#include "trade/reports/reportengine.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QtTest>

namespace {
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

ReportDesigner *openDesigner()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *designer = qobject_cast<ReportDesigner *>(widget))
            return designer;
    }
    return nullptr;
}
} // namespace

class TestReportDesigner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Object::addMetaObject(&ReportEngine::staticMetaObject);
        Object::addMetaObject(&ReportDesigner::staticMetaObject);
    }

    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        ToolsMenu::setAdministrationLogin(nullptr);
    }

    void designsSavesAndAsksBeforeClosing()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        ToolsMenu menu;
        QAction *designerEntry = entry(&menu, QStringLiteral("Report designer"));
        QVERIFY(designerEntry);
        // Its preview runs any query and it writes files: without an administrator's login
        // nothing opens.
        int logins = 0;
        bool passes = false;
        ToolsMenu::setAdministrationLogin([&] { return ++logins, passes; });
        designerEntry->trigger();
        QCOMPARE(logins, 1);
        QVERIFY(!openDesigner());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("potrebna je prijava administratora")));
        passes = true;
        designerEntry->trigger();
        QCOMPARE(logins, 2);
        QPointer<ReportDesigner> designer = openDesigner();
        QVERIFY(designer);
        QVERIFY(designer->isVisible());
        QPointer<ReportEngine> engine = designer->engine();
        QVERIFY(engine);
        QCOMPARE(engine->parent(), &menu);
        QCOMPARE(designer->text(), ReportDesigner::emptyTemplate());
        QVERIFY(!designer->isModified());

        // What is typed shows in the pane after a short pause.
        auto *editor = designer->findChild<QPlainTextEdit *>(QStringLiteral("editor"));
        auto *preview = designer->findChild<QPrintPreviewWidget *>(QStringLiteral("preview"));
        QVERIFY(editor && preview);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("<report><query name=\"q\">SELECT 'iz baze' AS w</query>"
                                                "<body><p>Zdravo {{q.w}} {{var.id}}</p></body></report>"));
        designer->setDocumentId(42);
        QTRY_VERIFY_WITH_TIMEOUT(engine->bodyText().contains(QStringLiteral("Zdravo iz baze 42")), 10000);
        QCOMPARE(preview->pageCount(), 1);
        QVERIFY(designer->errorText().isEmpty());

        // A template that does not load says why, on the pane.
        editor->appendPlainText(QStringLiteral("<p>"));
        QTRY_VERIFY_WITH_TIMEOUT(designer->errorText().contains(QStringLiteral("XML greska")), 10000);
        QVERIFY(engine->bodyText().contains(QStringLiteral("XML greska")));
        editor->undo();
        QTRY_VERIFY_WITH_TIMEOUT(designer->errorText().isEmpty(), 10000);

        // Saving asks for a name under data/report/ the first time.
        const QString path = dir.filePath(QStringLiteral("data/report/moj.lrxml"));
        QString offered;
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            offered = files->directory().absolutePath();
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
        QVERIFY(designer->save());
        QCOMPARE(offered, dir.filePath(QStringLiteral("data/report")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), designer->text());
        QVERIFY(!designer->isModified());
        QCOMPARE(designer->fileName(), path);

        // Closing with changes asks; cancel keeps the window, discard closes it, and the
        // engine goes with it.
        editor->appendPlainText(QStringLiteral("<!-- izmjena -->"));
        QStringList asked;
        int answer = QMessageBox::Cancel;
        Baza::setDialogRunner([&](QDialog *dialog) {
            asked << dialog->windowTitle();
            return answer;
        });
        QVERIFY(!designer->close());
        QVERIFY(designer->isVisible());
        answer = QMessageBox::Discard;
        QVERIFY(designer->close());
        QCOMPARE(asked, (QStringList { QStringLiteral("Report designer"), QStringLiteral("Report designer") }));
        QTRY_VERIFY(!designer);
        QTRY_VERIFY(!engine);
        QCOMPARE(QFile(path).size(), saved.size());
    }

    void opensATemplateFromTheFolder()
    {
        TempWorkDir dir;
        QVERIFY(QDir().mkpath(QStringLiteral("data/report")));
        QFile file(dir.filePath(QStringLiteral("data/report/postojeci.lrxml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<report><body><p>Postojeci</p></body></report>");
        file.close();
        ReportDesigner designer;
        Baza::setDialogRunner([&](QDialog *dialog) {
            static_cast<QFileDialog *>(dialog)->selectFile(file.fileName());
            return int(QDialog::Accepted);
        });
        designer.open();
        QCOMPARE(designer.fileName(), file.fileName());
        QVERIFY(designer.engine()->bodyText().contains(QStringLiteral("Postojeci")));
        QVERIFY(!designer.isModified());
    }

    // "Otvori" and "Snimi" take a path for where it really leads: out of the folder, by
    // "..", a link to a file or a folder, or a link to a file not made yet, is refused
    // with a message, and nothing outside is read or written.
    void onlyTheReportFolderIsOpenedOrSaved_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("a template of the folder") << "data/report/postojeci.lrxml" << true;
        QTest::newRow("a new template") << "data/report/novi.lrxml" << true;
        QTest::newRow("a link to a template of the folder") << "data/report/veza.lrxml" << true;
        QTest::newRow("up and out") << "data/report/../../tajna.lrxml" << false;
        QTest::newRow("elsewhere") << "drugo/tajna.lrxml" << false;
        QTest::newRow("a link to a file outside") << "data/report/van.lrxml" << false;
        QTest::newRow("into a linked folder") << "data/report/folder/tajna.lrxml" << false;
        QTest::newRow("a link to a file not made yet") << "data/report/nova-van.lrxml" << false;
    }
    void onlyTheReportFolderIsOpenedOrSaved()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        TempWorkDir dir;
        QVERIFY(QDir().mkpath(QStringLiteral("data/report")) && QDir().mkpath(QStringLiteral("drugo")));
        const auto write = [](const QString &name, const QByteArray &bytes) {
            QFile file(name);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QByteArray secret("<report><body><p>Tajna</p></body></report>");
        QVERIFY(write(QStringLiteral("data/report/postojeci.lrxml"), "<report><body><p>Postojeci</p></body></report>"));
        QVERIFY(write(QStringLiteral("tajna.lrxml"), secret));
        QVERIFY(write(QStringLiteral("drugo/tajna.lrxml"), secret));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("data/report/postojeci.lrxml")),
                            QStringLiteral("data/report/veza.lrxml")));
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("drugo/tajna.lrxml")), QStringLiteral("data/report/van.lrxml")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("drugo")), QStringLiteral("data/report/folder")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("drugo/nova.lrxml")),
                            QStringLiteral("data/report/nova-van.lrxml")));
        QStringList told;
        Baza::setDialogRunner([&](QDialog *dialog) {
            told << static_cast<QMessageBox *>(dialog)->text() + QLatin1Char(' ')
                    + static_cast<QMessageBox *>(dialog)->informativeText();
            return int(QMessageBox::Ok);
        });
        LogCapture log;
        log.setQuiet(true);

        ReportDesigner designer;
        const bool exists = QFileInfo::exists(path);
        QCOMPARE(designer.openFile(path), inside && exists);
        QCOMPARE(designer.engine()->bodyText().contains(QStringLiteral("Tajna")), false);
        designer.setText(QStringLiteral("<report><body><p>Snimljeno</p></body></report>"));
        QCOMPARE(designer.saveFile(path), inside);
        QCOMPARE(told.size(), inside ? 0 : 2);
        for (const QString &message : qAsConst(told)) {
            QVERIFY2(message.contains(QStringLiteral("samo u folderu")) && message.contains(path), qPrintable(message));
        }
        // Nothing outside the folder changed or came to be; a link stays a link.
        for (const QString &outside : { QStringLiteral("tajna.lrxml"), QStringLiteral("drugo/tajna.lrxml") }) {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), secret);
        }
        QVERIFY(!QFileInfo::exists(QStringLiteral("drugo/nova.lrxml")));
        for (const QString &link :
             { QStringLiteral("data/report/veza.lrxml"), QStringLiteral("data/report/van.lrxml") })
            QVERIFY(QFileInfo(link).isSymLink());
        if (inside) {
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), designer.text().toUtf8());
        }
    }
};

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
