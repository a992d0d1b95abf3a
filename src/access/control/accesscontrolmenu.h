#pragma once

#include <QMenu>

class QAction;

/// The access-control menu: "Administracija" opens a new administration window of card
/// holders, fed with the card codes the configuration routes into the application's
/// clipboard; "Izvještaji" opens a new report window. Every use opens another top-level
/// window. Creatable by class name; GUI thread only.
class AccessControlMenu : public QMenu
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AccessControlMenu(QWidget *parent = nullptr);

public slots:
    void menuAdministration();
    void menuSumByLocation();

private:
    QAction *m_administration = nullptr;
    QAction *m_sumByLocation = nullptr;
};
