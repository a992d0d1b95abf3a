#include "corvaleninstaller.h"

#include "db/baza.h"

#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWizardPage>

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
    addPage(page);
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
    if (!m_list->currentItem()) {
        QMessageBox::warning(this, windowTitle(), tr("Izaberite scenario."));
        return false;
    }
    setScenario(m_list->currentItem()->text());
    return install();
}

bool CorvalenInstaller::install()
{
    qDebug() << "Instalacija scenarija" << m_scenario;
    return Baza::instance()->dbInitScenario(m_scenario);
}
