// The program speaks Serbian on the screens a shop meets first: the installer, the sales
// screen, the document browser and "Tabele" show no English text of Qt's own (buttons of
// the wizard, of dialog button boxes and message boxes, the file dialog, a field's menu).
#include "enginedatabase.h"
#include "gui/admin/tableadministrationform.h"
#include "installer/corvaleninstaller.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/sales/retail.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
/// The English source texts of Qt's contexts in the program's catalogue, as shown (without
/// the "&" of a shortcut).
QSet<QString> qtSources()
{
    QSet<QString> sources;
    QFile file(QStringLiteral(KELVORA_TRANSLATION));
    if (!file.open(QIODevice::ReadOnly))
        return sources;
    QXmlStreamReader catalogue(&file);
    bool qtContext = false;
    while (!catalogue.atEnd()) {
        if (catalogue.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (catalogue.name() == QLatin1String("name"))
            qtContext = catalogue.readElementText().startsWith(QLatin1Char('Q'));
        else if (catalogue.name() == QLatin1String("source") && qtContext)
            sources << catalogue.readElementText().remove(QLatin1Char('&'));
    }
    return sources;
}

/// Every text a person sees on `window` and its visible children.
QStringList shownTexts(QWidget *window)
{
    QStringList texts { window->windowTitle() };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (!widget->isVisible())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text().remove(QLatin1Char('&'));
        else if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text().remove(QLatin1Char('&'));
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << box->title();
    }
    return texts;
}

QStringList english(QWidget *window, const QSet<QString> &sources)
{
    QStringList found;
    for (const QString &text : shownTexts(window)) {
        if (sources.contains(text.trimmed()))
            found << text;
    }
    return found;
}
} // namespace

class TestShownLanguage : public QObject
{
    Q_OBJECT

private:
    QTranslator m_translator;
    QSet<QString> m_sources;

private slots:
    void initTestCase()
    {
        QVERIFY(m_translator.load(QStringLiteral(":/translation/sr_ME.qm")));
        QCoreApplication::installTranslator(&m_translator);
        m_sources = qtSources();
        QVERIFY(m_sources.contains(QStringLiteral("Next >")));
        QVERIFY(EngineDatabase::startTestProgram());
    }
    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&m_translator);
        SystemClock::reset();
    }

    void firstScreensShowNoEnglish()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        CorvalenInstaller installer;
        installer.show();
        QStringList found = english(&installer, m_sources);
        installer.next();
        found << english(&installer, m_sources);

        PosCore core;
        Retail screen;
        screen.show();
        found << english(&screen, m_sources);

        QWidget owner;
        DocumentSearchForm browser(&owner);
        owner.show();
        found << english(&owner, m_sources);

        TableAdministrationForm tables;
        tables.setTableName(QStringLiteral("item"));
        tables.show();
        found << english(&tables, m_sources);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestShownLanguage)
#include "tst_shownlanguage.moc"
