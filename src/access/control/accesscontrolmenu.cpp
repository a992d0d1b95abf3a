#include "access/control/accesscontrolmenu.h"

#include "access/control/accesscontroladministrationform.h"
#include "access/control/sumbylocationform.h"
#include "core/object.h"

#include <QAction>
#include <QDebug>

AccessControlMenu::AccessControlMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("accessControlMenu"));
    m_administration = new QAction(QStringLiteral("Administracija"), this);
    m_administration->setObjectName(QStringLiteral("actionAccessControlAdministration"));
    connect(m_administration, &QAction::triggered, this, &AccessControlMenu::menuAdministration);
    addAction(m_administration);
    m_sumByLocation = new QAction(QStringLiteral("Izvještaji"), this);
    m_sumByLocation->setObjectName(QStringLiteral("actionAccessControlSumByLocation"));
    connect(m_sumByLocation, &QAction::triggered, this, &AccessControlMenu::menuSumByLocation);
    addAction(m_sumByLocation);
}

void AccessControlMenu::menuAdministration()
{
    QObject *application = Object::findObject(QStringLiteral("/"));
    auto *form = new AccessControlAdministrationForm();
    // The card codes a configuration routes into the application's clipboard.
    if (application)
        connect(application, SIGNAL(clipboardTextChanged(QString)), form, SLOT(cardRead(QString)));
    else
        qWarning() << objectName() << "Nema aplikacije na putanji /, kodovi kartica ne stizu u administraciju";
    form->show();
}

void AccessControlMenu::menuSumByLocation()
{
    auto *form = new SumByLocationForm();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}
