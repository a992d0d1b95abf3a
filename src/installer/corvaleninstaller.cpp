#include "corvaleninstaller.h"

#include "db/baza.h"
#include "pos/users/user.h"

#include <QDebug>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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
    m_list = new QListWidget(page);
    m_list->setObjectName(QStringLiteral("scenarios"));
    m_list->addItems(builtInScenarios());
    const QList<QListWidgetItem *> preferred = m_list->findItems(QStringLiteral("kelvora"), Qt::MatchExactly);
    m_list->setCurrentItem(preferred.isEmpty() ? m_list->item(0) : preferred.first());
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

bool CorvalenInstaller::validateCurrentPage()
{
    if (currentId() == m_scenarioPage) {
        if (!m_list->currentItem()) {
            QMessageBox::warning(this, windowTitle(), tr("Izaberite scenario."));
            return false;
        }
        setScenario(m_list->currentItem()->text());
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
    // Only the digest reaches the scenario; the typed text goes no further than this form.
    if (m_password && !m_password->text().isEmpty())
        Baza::installer.insert(adminPasswordLabel, User::hashPassword(m_password->text()));
    const bool installed = Baza::instance()->dbInitScenario(m_scenario);
    Baza::installer.remove(adminPasswordLabel);
    return installed;
}
