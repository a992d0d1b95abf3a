#include "trade/users/prijava.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/users/user.h"
#include "ui_prijava.h"

#include <QDebug>
#include <QSqlError>
#include <QHeaderView>
#include <QSqlQueryModel>
#include <QTableView>

Prijava::Prijava()
    : ui(new Ui::Prijava)
    , m_users(new QSqlQueryModel)
{
    ui->setupUi(this);
    // Users who worked most recently first, those who never had a shift last.
    m_users->setQuery(QStringLiteral("SELECT `username` FROM user  LEFT JOIN (SELECT user_id, max(id) as shift_id from shift group by user_id) as last_shift ON last_shift.user_id = user.id where `visible` != 0 and `active` != 0 order by shift_id DESC, username ASC"),
                      Baza::instance()->threadConnection());
    ui->TVidljivi->setModel(m_users);
    // Two rows high, the list cut the third user off: room for three at least.
    QTableView *list = ui->TVidljivi;
    list->setMinimumHeight(3 * list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth()
                           + (list->horizontalHeader()->isHidden() ? 0 : list->horizontalHeader()->sizeHint().height()));
    setWindowFlags(Qt::WindowStaysOnTopHint);
    // The list is the first widget made, so the dialog gave it the keyboard: a name typed
    // at once only moved its highlight. Typing starts in the first field of the tab order.
    ui->Korisnik->setFocus(Qt::OtherFocusReason);
}

Prijava::~Prijava()
{
    delete ui;
    delete m_users;
}

void Prijava::setForcedUser(User *u)
{
    if (u)
        ui->Korisnik->setText(u->username());
    ui->Korisnik->setEnabled(false);
    ui->TVidljivi->setEnabled(false);
    ui->Lozinka->setFocus(Qt::OtherFocusReason);
}

void Prijava::on_TVidljivi_doubleClicked(const QModelIndex &index)
{
    on_TVidljivi_clicked(index);
    ui->Prijavi->click();
}

void Prijava::on_TVidljivi_clicked(const QModelIndex &index)
{
    ui->Korisnik->setText(index.model() ? index.sibling(index.row(), 0).data().toString() : QString());
}

void Prijava::on_Odustani_clicked()
{
    close();
}

void Prijava::on_Prijavi_clicked()
{
    ui->error->setText(logIn(ui->Korisnik->text(), ui->Lozinka->text()));
}

// Returns the message for the error label; empty after a login.
QString Prijava::logIn(const QString &username, const QString &password)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id, `username`, `flags`, `password_hash` FROM user  where `username` = ? AND `password_hash` = ? AND active != 0"));
    query.addBindValue(username);
    query.addBindValue(User::hashPassword(password));
    if (!query.exec())
        return tr("Greska pretrage korisnika ") + query.lastError().text();
    if (!query.next()) {
        const QString message = tr("Pogresno korisnicko ime/lozinka: ") + username;
        qCritical() << objectName() << message;
        return message;
    }

    Korisnik matched;
    matched.id = query.value(0).toInt();
    matched.username = query.value(1).toString();
    matched.prava = Korisnik::rightsFromColumn(query.value(2).toInt());
    matched.passwordHash = query.value(3).toString();
    matched.password = password;

    const bool allowed = admits ? admits(matched) : potrebnaPrava == 0 || (potrebnaPrava & matched.prava) != 0;
    if (!allowed) {
        // A refused user is not logged in, whatever the caller reads afterwards.
        prijavljen = false;
        korisnik = Korisnik();
        const QString message = tr("Korisnik: ") + matched.username + tr(" nema potrebno pravo");
        qCritical() << objectName() << message;
        return message;
    }

    if (makeCurrent) {
        // The whole row for the current user, read before anything changes: a database
        // that goes away here leaves the previous user and this dialog as they were.
        User loaded;
        loaded.dbSelect(matched.id);
        if (loaded.id() != matched.id)
            return tr("Greska pretrage korisnika ") + db.lastError().text();
        User::setCurrent(&loaded);
    }

    korisnik = matched;
    prijavljen = true;
    qInfo() << "Prijavljen korisnik: " << korisnik.username;
    close();
    return QString();
}

void Prijava::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(tr("Prijava"));
    ui->label->setText(tr("Korisnik"));
    ui->label_2->setText(tr("Lozinka"));
    ui->Odustani->setText(tr("Odustani"));
    ui->Prijavi->setText(tr("Prijavi"));
    ui->error->clear();
}
