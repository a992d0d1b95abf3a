#pragma once

#include <QSqlDatabase>
#include <QWizard>

class QLabel;
class QLineEdit;
class QListWidget;

/// The first-run wizard of an installation with an empty configuration. Offers the
/// installation scenarios built into the program for the database driver in use, then asks
/// for the administrator's password (typed twice, masked, never empty). The chosen scenario
/// (property "scenario", a comma-separated list of names) seeds the database through the
/// script runner, which gets the password's digest for the accounts the scenario lists and
/// asks the operator for whatever else the scenario leaves open. Accepted means the
/// database was seeded. Created and run modally by the application object on the GUI thread.
class CorvalenInstaller : public QWizard
{
    Q_OBJECT
    Q_PROPERTY(QString scenario READ scenario WRITE setScenario)

public:
    explicit CorvalenInstaller(QWidget *parent = nullptr);

    QString scenario() const { return m_scenario; }
    void setScenario(const QString &scenario) { m_scenario = scenario; }

    /// The scenario names the resources hold for the current driver, sorted.
    static QStringList builtInScenarios();

    /// The scenario placeholder that receives the digest of the administrator's password.
    static const QString adminPasswordLabel;

    bool validateCurrentPage() override;

public slots:
    bool install();

private:
    bool acceptPassword();
    /// Whether the configuration, accounts and documents are all empty.
    static bool installerTablesEmpty(const QSqlDatabase &db);
    /// What a rolled-back run could not take back; see install().
    static void undoPartialInstall(QSqlDatabase &db, bool wasBlank);

    QListWidget *m_list = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_repeated = nullptr;
    QLabel *m_passwordError = nullptr;
    int m_scenarioPage = -1;
    QString m_scenario;
};
