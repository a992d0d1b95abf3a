/*
 * Builds the form once, in the constructor: a table in a vertical layout, showing the access
 * centre's presence model through a date-time proxy owned by the form. The form keeps no stays of
 * its own.
 */
#include "access/control/accesscenterform.h"

#include "access/control/accesscenter.h"
#include "access/control/presencemodel.h"
#include "gui/datetimeproxymodel.h"
#include "gui/tableview.h"

#include <QHeaderView>
#include <QIcon>
#include <QVBoxLayout>

AccessCenterForm::AccessCenterForm(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AccessCenterForm"));
    resize(759, 715);
    setWindowIcon(QIcon(QStringLiteral(":/RES/id_card.png")));
    setWindowTitle(tr("Form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    // With this policy the context menu is made of the table's own actions, which is how the
    // export action becomes reachable.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(50);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_layout->addWidget(m_table);
    m_table->addExportAction();
    // The entry times of the stays, read as local time in the system's format.
    auto *shown = new DateTimeProxyModel(this);
    // `instance()` makes a centre without a parent when none exists, so the configured centre has
    // to be there before this runs.
    shown->setSourceModel(AccessCenter::instance()->presenceModel());
    m_table->setModel(shown);
}
