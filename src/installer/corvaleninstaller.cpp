#include "corvaleninstaller.h"

#include "core/job.h"
#include "db/baza.h"
#include "db/sqlscript.h"
#include "trade/users/user.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

// Holds a digest, not the text: the script runner masks it in its log lines all the same,
// as it does every label that names a password.
const QString CorvalenInstaller::adminPasswordLabel = QStringLiteral("Lozinka administratora (MD5)");

CorvalenInstaller::CorvalenInstaller(QWidget *parent)
    : QWizard(parent)
{
    setWindowTitle(tr("Instalacija"));
    auto *page = new QWizardPage(this);
    page->setTitle(tr("Izbor scenarija"));
    page->setSubTitle(tr("Baza je prazna. Izaberite scenario instalacije."));
    auto *layout = new QVBoxLayout(page);
    m_list = new QTreeWidget(page);
    m_list->setObjectName(QStringLiteral("scenarios"));
    m_list->setHeaderLabels({tr("Scenario"), tr("Opis")});
    m_list->setRootIsDecorated(false);
    m_list->setWordWrap(true);
    for (const QString &name : builtInScenarios()) {
        auto *item = new QTreeWidgetItem(m_list, {name, scenarioDescription(name)});
        item->setToolTip(1, item->text(1));
    }
    m_list->resizeColumnToContents(0);
    const QList<QTreeWidgetItem *> preferred = m_list->findItems(QStringLiteral("kelvora"), Qt::MatchExactly);
    m_list->setCurrentItem(preferred.isEmpty() ? m_list->topLevelItem(0) : preferred.first());
    layout->addWidget(m_list);
    m_scenarioPage = addPage(page);

    auto *passwordPage = new QWizardPage(this);
    passwordPage->setTitle(tr("Lozinka administratora"));
    passwordPage->setSubTitle(tr("Korisnici \"kelvora\" i \"admin\" se prijavljuju ovom lozinkom."));
    auto *form = new QFormLayout(passwordPage);
    m_password = new QLineEdit(passwordPage);
    m_password->setObjectName(QStringLiteral("adminPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_repeated = new QLineEdit(passwordPage);
    m_repeated->setObjectName(QStringLiteral("adminPasswordRepeated"));
    m_repeated->setEchoMode(QLineEdit::Password);
    m_passwordError = new QLabel(passwordPage);
    m_passwordError->setObjectName(QStringLiteral("passwordError"));
    m_passwordError->setStyleSheet(QStringLiteral("color: rgb(239, 41, 41);"));
    form->addRow(tr("Lozinka"), m_password);
    form->addRow(tr("Ponovljena lozinka"), m_repeated);
    form->addRow(m_passwordError);
    for (QLineEdit *edit : {m_password, m_repeated})
        connect(edit, &QLineEdit::textChanged, m_passwordError, &QLabel::clear);
    addPage(passwordPage);
    setOptions(QWizard::NoBackButtonOnStartPage);
}

QStringList CorvalenInstaller::builtInScenarios()
{
    QStringList names;
    const QDir dir(QStringLiteral(":/sql/sql/") + Baza::dbType);
    for (const QFileInfo &info : dir.entryInfoList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name))
        names << info.completeBaseName();
    return names;
}

QString CorvalenInstaller::scenarioDescription(const QString &name)
{
    // The description lives with its script, so a scenario added to the resources brings
    // its own; only the first line is read.
    QFile script(QStringLiteral(":/sql/sql/%1/%2.sql").arg(Baza::dbType, name));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    const QString first = QString::fromUtf8(script.readLine()).trimmed();
    static const QString marker = QStringLiteral("-- Opis:");
    return first.startsWith(marker) ? first.mid(marker.size()).trimmed() : QString();
}

bool CorvalenInstaller::validateCurrentPage()
{
    if (currentId() == m_scenarioPage) {
        if (!m_list->currentItem()) {
            QMessageBox::warning(this, windowTitle(), tr("Izaberite scenario."));
            return false;
        }
        setScenario(m_list->currentItem()->text(0));
        return true;
    }
    return acceptPassword() && install();
}

bool CorvalenInstaller::acceptPassword()
{
    QString refusal;
    if (m_password->text().isEmpty())
        refusal = tr("Lozinka ne moze biti prazna.");
    else if (m_password->text() != m_repeated->text())
        refusal = tr("Ponovljena lozinka se razlikuje.");
    m_passwordError->setText(refusal);
    return refusal.isEmpty();
}

bool CorvalenInstaller::install()
{
    qDebug() << "Instalacija scenarija" << m_scenario;
    Baza *baza = Baza::instance();
    QSqlDatabase db = baza->threadConnection();
    // A scenario that fails halfway must leave the database as empty as it found it, so
    // that the installer can be run again instead of the program starting half configured.
    const bool blank = installerTablesEmpty(db);
    const bool transaction = db.transaction();
    if (!transaction)
        qWarning() << "Instalacija bez transakcije:" << db.lastError().text();
    // Only the digest reaches the scenario; the typed text goes no further than this form.
    if (m_password && !m_password->text().isEmpty())
        Baza::installer.insert(adminPasswordLabel, User::hashPassword(m_password->text()));
    // The scenarios run as dbInitScenario runs them; run here, the statement that failed can
    // be named, and the run's job tells what went wrong.
    QString failedStatement;
    QString error;
    QList<QMetaObject::Connection> watches;
    if (JobCenter *center = JobCenter::instance()) {
        watches << connect(center, &JobCenter::jobCreated, this, [&error, &watches](Job *job) {
            watches << connect(job, &Object::lastErrorChanged, job, [&error](const QString &text) {
                if (error.isEmpty())
                    error = text;
            });
        });
    }
    bool installed = baza->dbExecScript(SqlScript::scenarios(m_scenario, Baza::dbType), QStringLiteral(";"),
                                        &failedStatement);
    for (const QMetaObject::Connection &watch : qAsConst(watches))
        disconnect(watch);
    Baza::installer.remove(adminPasswordLabel);
    if (installed && transaction && !db.commit()) {
        qCritical() << "Instalacija nije upisana:" << db.lastError().text();
        error = db.lastError().text();
        installed = false;
    }
    if (installed)
        return true;
    if (transaction)
        db.rollback();
    undoPartialInstall(db, blank);
    // A form the operator closed is no failure to explain: the wizard just stays open.
    if (!error.isEmpty() || !failedStatement.isEmpty())
        reportFailure(failedStatement, error);
    return false;
}

void CorvalenInstaller::reportFailure(const QString &failedStatement, const QString &error)
{
    QString text = tr("Scenario \"%1\" nije instaliran.").arg(m_scenario);
    if (!failedStatement.isEmpty()) {
        const QString firstLine = failedStatement.section(QLatin1Char('\n'), 0, 0).trimmed();
        text += QStringLiteral("\n\n") + tr("Naredba koja nije uspjela:") + QLatin1Char('\n') + firstLine;
    }
    if (!error.isEmpty()) {
        text += QStringLiteral("\n\n")
            + (failedStatement.isEmpty() ? tr("Razlog: %1") : tr("Greška baze: %1")).arg(error.trimmed());
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("installFailure"));
    Baza::runDialog(&box);
}

bool CorvalenInstaller::installerTablesEmpty(const QSqlDatabase &db)
{
    for (const char *table : {"object", "object_property", "object_connection", "user", "document"}) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) || !q.next() || q.value(0).toInt() != 0)
            return false;
    }
    return true;
}

void CorvalenInstaller::undoPartialInstall(QSqlDatabase &db, bool wasBlank)
{
    if (installerTablesEmpty(db))
        return;
    // A statement that commits on its own (a table made or changed on MySQL) kept rows the
    // rollback could not take back. A database that held nothing before the run is made
    // anew; one that held data is never dropped, only reported.
    if (!wasBlank || db.driverName() != QLatin1String("QMYSQL")) {
        qCritical() << "Neuspjela instalacija je ostavila redove u bazi" << Baza::dbName;
        return;
    }
    qCritical() << "Neuspjela instalacija je ostavila redove u bazi, baza se pravi iznova" << Baza::dbName;
    Baza::instance()->dbDropDatabase();
    if (!Baza::instance()->dbCreateDatabase())
        qCritical() << "Baza nije napravljena iznova" << Baza::dbName;
}
