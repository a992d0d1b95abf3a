/*
 * Two lists are filled by SQL: users who have a `shift_user` row for the current shift, and active
 * users who have none. Each list is shown through its own filtering proxy. The join and leave
 * buttons turn the selected rows into user ids, pass them to the current `Shift` and then rerun
 * both queries, so the lists are read back from the database and not patched in place. The check
 * box saves its flag through the same `Shift` object.
 */
#include "trade/users/shiftform.h"

#include "db/baza.h"
#include "gui/datetimeproxymodel.h"
#include "trade/users/shift.h"
#include "ui_shiftform.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>

#include <algorithm>

namespace {
QSortFilterProxyModel *filterOver(QSqlQueryModel *source, QObject *parent)
{
    // A shift's start and end, stored as UTC or offset text on SQLite, read as local time.
    auto *proxy = new DateTimeProxyModel(parent);
    proxy->setSourceModel(source);
    // Column 1 is the username in both queries, so the typed text is matched against names and not
    // ids.
    proxy->setFilterKeyColumn(1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    return proxy;
}
} // namespace

ShiftForm::ShiftForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ShiftForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Shift *shift = Shift::instance();
    // Has to come before the check box is set and refresh() builds its queries, as both read from
    // this record.
    shift->dbSelectLast();
    ui->confirmLogin->setChecked(shift->confirmLogin());
    // Connected only now, so opening the form writes nothing.
    connect(ui->confirmLogin, &QCheckBox::toggled, this, &ShiftForm::setConfirmLogin);

    m_inModel = new QSqlQueryModel(this);
    m_outModel = new QSqlQueryModel(this);
    m_outProxy = filterOver(m_outModel, this);
    m_inProxy = filterOver(m_inModel, this);
    ui->out->setModel(m_outProxy);
    ui->in->setModel(m_inProxy);
    refresh();
}

ShiftForm::~ShiftForm()
{
    delete ui;
}

void ShiftForm::refresh()
{
    Shift *shift = Shift::instance();
    const QString id = QString::number(shift->id());
    QSqlDatabase db = Baza::instance()->threadConnection();
    // There is no test of `active` here, unlike in the query below, so a user deactivated during
    // the shift still shows and can be taken out.
    m_inModel->setQuery(QStringLiteral("SELECT u.id, u.username from user u WHERE u.id IN (select user_id from shift_user su where su.shift_id = ")
                            + id + QStringLiteral(")"),
                        db);
    // Set after the query because QListView ignores a column its model does not have, and the
    // model has none before its first query.
    ui->in->setModelColumn(1);
    m_outModel->setQuery(QStringLiteral("SELECT u.id, u.username from user u WHERE u.active != 0 AND u.id NOT IN (select user_id from shift_user su where su.shift_id = ")
                             + id + QStringLiteral(")"),
                         db);
    ui->out->setModelColumn(1);
    // A shift started while the form was open brings its own flag.
    const QSignalBlocker blocker(ui->confirmLogin);
    ui->confirmLogin->setChecked(shift->confirmLogin());
}

void ShiftForm::on_close_clicked()
{
    close();
}

QList<int> ShiftForm::selectedUserIds(const QListView *list)
{
    // Rows in view order; the list shows the name column, the id is in column 0.
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes()) {
        // A row counts once even when several of its cells are selected: cells in rows 4, 1 and 4
        // give 4, 1, sorted below to 1, 4.
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    QList<int> ids;
    for (int row : qAsConst(rows))
        ids << list->model()->index(row, 0).data().toInt();
    return ids;
}

void ShiftForm::on_join_clicked()
{
    // The ids are collected before refresh() resets the models, which drops the selection.
    const QList<int> ids = selectedUserIds(ui->out);
    Shift *shift = Shift::instance();
    for (int id : ids)
        shift->userJoin(id);
    // Marked once after the whole batch, and not at all when nothing was selected.
    if (!ids.isEmpty())
        shift->markForSync();
    refresh();
}

void ShiftForm::on_leave_clicked()
{
    const QList<int> ids = selectedUserIds(ui->in);
    Shift *shift = Shift::instance();
    for (int id : ids)
        shift->userLeave(id);
    if (!ids.isEmpty())
        shift->markForSync();
    refresh();
}

void ShiftForm::on_outFilter_textChanged(const QString &text)
{
    // The text is taken literally, so '.' or '*' match themselves; an empty text filters nothing
    // out.
    m_outProxy->setFilterFixedString(text);
}

void ShiftForm::on_inFilter_textChanged(const QString &text)
{
    m_inProxy->setFilterFixedString(text);
}

void ShiftForm::on_out_doubleClicked(const QModelIndex &)
{
}

void ShiftForm::on_in_doubleClicked(const QModelIndex &)
{
}

// Runs when the box is toggled in the open form; refresh() blocks the box's signals, so showing a
// loaded flag does not come back here as a save.
void ShiftForm::setConfirmLogin(bool confirm)
{
    qDebug() << objectName() << ui->confirmLogin->text() << (confirm ? "true" : "false");
    Shift *shift = Shift::instance();
    shift->setConfirmLogin(confirm);
    shift->dbSave();
}
