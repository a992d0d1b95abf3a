#pragma once

#include <QSqlDatabase>
#include <QWizard>

class QLabel;
class QLineEdit;
class QTreeWidget;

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
    /// The one-line description a scenario's script carries in its first line
    /// ("-- Opis: " and the text); empty when the script has none.
    static QString scenarioDescription(const QString &name);

    /// The scenario placeholder that receives the digest of the administrator's password.
    static const QString adminPasswordLabel;

    bool validateCurrentPage() override;

public slots:
    bool install();

private:
    bool acceptPassword();
    /// Tells the operator why the scenario did not install: the statement that failed and
    /// the database's own words, or what kept the script from running.
    void reportFailure(const QString &failedStatement, const QString &error);
    /// Whether the configuration, accounts and documents are all empty.
    static bool installerTablesEmpty(const QSqlDatabase &db);
    /// What a rolled-back run could not take back; see install().
    static void undoPartialInstall(QSqlDatabase &db, bool wasBlank);

    QTreeWidget *m_list = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_repeated = nullptr;
    QLabel *m_passwordError = nullptr;
    int m_scenarioPage = -1;
    QString m_scenario;
};
