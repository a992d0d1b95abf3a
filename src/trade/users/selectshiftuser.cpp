#include "trade/users/selectshiftuser.h"

#include "trade/users/shift.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

SelectShiftUser::SelectShiftUser(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SelectShiftUser"));
    resize(476, 313);
    setWindowTitle(tr("Izbor korisnika iz smjene"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    m_buttons = new QDialogButtonBox(this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->setOrientation(Qt::Horizontal);
    m_buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);

    // The current shift is reloaded in place when a new one starts, so this model stays
    // valid and then lists the new shift's users.
    m_table->setModel(Shift::instance()->shiftUserModel);
    m_table->hideColumn(2);
    m_table->hideColumn(1);
    m_table->hideColumn(0);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Potvrdi"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Odustani"));
    m_buttons->button(QDialogButtonBox::Reset)->setText(QStringLiteral("Poništi izbor"));
}

void SelectShiftUser::on_buttonBox_clicked(QAbstractButton *button)
{
    const QDialogButtonBox::ButtonRole role = m_buttons->buttonRole(button);
    qDebug() << objectName() << "Button Role" << role;
    if (role == QDialogButtonBox::ResetRole) {
        selectedUser = nullptr;
        accept();
        return;
    }
    if (role != QDialogButtonBox::AcceptRole) {
        reject();
        return;
    }
    const QModelIndexList rows = m_table->selectionModel() ? m_table->selectionModel()->selectedRows(0) : QModelIndexList();
    if (rows.size() == 1) {
        ShiftUserModel *model = Shift::instance()->shiftUserModel;
        const ShiftUser *shiftUser = model ? model->at(rows.first().row()) : nullptr;
        Record *user = shiftUser ? UserModel::instance()->map.value(shiftUser->userId()) : nullptr;
        if (user) {
            selectedUser = static_cast<User *>(user);
            accept();
            return;
        }
        qWarning() << objectName() << "Nije pronadjen korisnik";
    }
    qWarning() << objectName() << "Nije odabran korisnik";
}
