/*
 * Drives the installer wizard in the test's own process on a database that already holds the empty
 * schema, and supplies what is needed to start the program on that database and judge its log. The
 * order is prepareDatabase, then install, which works on whatever database the manager points at,
 * then a start with programArguments and programEnvironment. What readLog returns for that start
 * goes through criticalLines. The manager's current database and its dialog runner are
 * process-wide state that these steps share.
 */
#include "scenarioinstall.h"

#include "bazatestdatabase.h"
#include "db/baza.h"
#include "db/placeholderform.h"
#include "installer/corvaleninstaller.h"
#include "mysqlschemacopy.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace ScenarioInstall {

bool prepareDatabase(const TestDatabase &db)
{
    BazaTestDatabase::pointAt(db);
    if (db.driver() == TestDatabase::SQLite)
        Baza::removeSqliteFiles(db.name()); // made with the schema on first use, as a first start does
    QSqlDatabase connection = Baza::instance()->threadConnection();
    if (!connection.isOpen())
        return false;
    // Opening the connection may already have written the schema; the table "object" is the sign
    // of it, and running the script a second time is avoided.
    if (connection.tables().contains(QStringLiteral("object")))
        return true;
    if (db.driver() == TestDatabase::MariaDB) {
        // The script's tables copied: running it takes seconds for every new database.
        const bool copied = MysqlSchemaCopy::copyInto(db);
        // The copy leaves the manager pointing elsewhere, so it is pointed back at `db` before the
        // connection is checked, even when the copy failed.
        BazaTestDatabase::pointAt(db);
        return copied && Baza::instance()->threadConnection().isOpen();
    }
    return Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/%1.sql").arg(db.driverName()));
}

bool install(const QString &scenario, const QString &adminPassword, const Answer &answer, QStringList *asked,
             QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The runner answers dialogs opened during the clicks below. It holds references to this
    // call's arguments, so each way out from here on must reset it first.
    Baza::setDialogRunner([&](QDialog *dialog) {
        auto *form = qobject_cast<PlaceholderForm *>(dialog);
        if (!form)
            return int(QDialog::Rejected);
        auto *layout = form->findChild<QFormLayout *>();
        for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
            // A serial port's question is a list whose line edit is the field's own.
            QWidget *field = qobject_cast<QComboBox *>(edit->parentWidget()) ? edit->parentWidget() : edit;
            auto *label = layout ? qobject_cast<QLabel *>(layout->labelForField(field)) : nullptr;
            // Line edits that are not the field of a labelled row, such as the inner ones of
            // composite widgets, are no questions.
            if (!label)
                continue;
            if (asked)
                *asked << label->text();
            edit->setText(answer(label->text(), edit->text()));
        }
        return int(QDialog::Accepted);
    });
    // A scenario that adds to another is installed together with it.
    const QStringList names = scenario.split(QLatin1Char(','));
    CorvalenInstaller wizard;
    wizard.show();
    auto *list = wizard.findChild<QTreeWidget *>(QStringLiteral("scenarios"));
    bool offered = list != nullptr;
    for (const QString &name : names)
        offered = offered && !list->findItems(name, Qt::MatchExactly).isEmpty();
    if (!offered) {
        Baza::setDialogRunner(nullptr);
        return fail(QStringLiteral("the wizard does not offer ") + scenario);
    }
    // The list selects one name only: for "base,extra" the page is passed with "base", and
    // setScenario then hands the wizard the whole text.
    list->setCurrentItem(list->findItems(names.first(), Qt::MatchExactly).first());
    wizard.button(QWizard::NextButton)->click();
    wizard.setScenario(scenario);
    wizard.findChild<QLineEdit *>(QStringLiteral("adminPassword"))->setText(adminPassword);
    wizard.findChild<QLineEdit *>(QStringLiteral("adminPasswordRepeated"))->setText(adminPassword);
    wizard.button(QWizard::FinishButton)->click();
    Baza::setDialogRunner(nullptr);
    // A wizard that stays open after the Finish click still has its initial result, Rejected, and
    // so counts as failed.
    if (wizard.result() != QDialog::Accepted)
        return fail(QStringLiteral("the wizard did not finish installing ") + scenario);
    return true;
}

QString readLog(const QString &dir)
{
    QString all;
    for (const QFileInfo &f : QDir(dir + QStringLiteral("/log")).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

QStringList programArguments(const TestDatabase &db)
{
    QStringList args = { "--multiple", "--db-type", db.driverName(), "--db-name", db.name() };
    if (db.driver() == TestDatabase::MariaDB)
        args << "--db-host" << db.host() << "--db-port" << QString::number(db.port()) << "--db-username" << db.user()
             << "--db-password" << db.password();
    return args;
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt lets the later rule win, so appending keeps the caller's rules but silences Qt's debug
    // lines: "*.debug=true" becomes "*.debug=true;qt.*.debug=false".
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               env.value(QStringLiteral("QT_LOGGING_RULES")) + QStringLiteral(";qt.*.debug=false"));
    return env;
}

QStringList criticalLines(const QString &log)
{
    // The last alternative is bound to one patch number, with the driver folder left open
    // (QSQLITE, QMYSQL); a missing script of another number is still reported.
    static const QRegularExpression absent(QStringLiteral(
        "no-device-|Connection refused|127\\.0\\.0\\.1:9|Server ne odgovara na zahtjev|SystemTrayIcon nije dostupan|"
        "Didn't find PN53x board|"
        "Nije pronadjen update fajl  \":/sql/sql/Q[A-Z]+/patch/20210923203541\\.sql\""));
    QStringList lines;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("ERROR\t")) && !absent.match(line).hasMatch())
            lines << line;
    }
    return lines;
}

} // namespace ScenarioInstall
