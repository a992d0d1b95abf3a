#pragma once

#include <QWizard>

class QListWidget;

/// The first-run wizard of an installation with an empty configuration. Offers the
/// installation scenarios built into the program for the database driver in use; the chosen
/// one (property "scenario", a comma-separated list of names) seeds the database through
/// the script runner, which asks the operator for whatever the scenario leaves open.
/// Accepted means the database was seeded. Created and run modally by the application
/// object on the GUI thread.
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

    bool validateCurrentPage() override;

public slots:
    bool install();

private:
    QListWidget *m_list = nullptr;
    QString m_scenario;
};
