// The report designer as the tools menu opens it: made by class name with an engine that
// belongs to the menu, a pane that renders what is typed (errors shown there), saving under
// data/report/, and a close with unsaved changes that asks first.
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

    void cleanup() { Baza::setDialogRunner(nullptr); }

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
        designerEntry->trigger();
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
};

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
