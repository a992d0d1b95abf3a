#include "trade/users/korisnik.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/record.h"
#include "db/sqlquery.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>

namespace {

QSqlDatabase connection()
{
    return Baza::instance()->threadConnection();
}

// Date-times go into SQLite as ISO text with their UTC offset, the form the record layer
// writes and reads there; MySQL takes the value itself.
QVariant now(const QSqlDatabase &db)
{
    const QDateTime t = SystemClock::now();
    if (db.driverName() == QLatin1String("QSQLITE"))
        return Record::isoDateTime(t);
    return t;
}

// The statement text is logged as prepared: only hashes are ever bound, and the driver
// does not write bound values into it.
void logFailure(const SqlQuery &query)
{
    qCritical() << query.lastError().text();
    qWarning() << query.executedQuery();
}

} // namespace

void Korisnik::insert()
{
    SqlQuery query(connection());
    query.prepare(QStringLiteral("INSERT INTO user (username, password_hash, visible, active, flags) "
                                 "VALUES (:pUser, :pPass, :pVis, :pAct, :pFlag)"));
    query.bindValue(QStringLiteral(":pUser"), username);
    query.bindValue(QStringLiteral(":pPass"), User::hashPassword(password));
    query.bindValue(QStringLiteral(":pVis"), int(visible));
    query.bindValue(QStringLiteral(":pAct"), int(active));
    query.bindValue(QStringLiteral(":pFlag"), rightsToColumn(prava));
    if (!query.exec()) {
        logFailure(query);
        return;
    }
    qInfo() << "Novi korisnik: " << username;
    id = query.lastInsertId().toInt();
}

void Korisnik::save()
{
    if (password != passwordHash) {
        passwordHash = User::hashPassword(password);
        password = passwordHash;
    }
    SqlQuery query(connection());
    query.prepare(QStringLiteral("UPDATE user SET username = :pKor, active = :pAct, visible = :pVid, "
                                 "password_hash = :pLoz, flags = :pPra WHERE id = :pIDK"));
    query.bindValue(QStringLiteral(":pKor"), username);
    query.bindValue(QStringLiteral(":pAct"), int(active));
    query.bindValue(QStringLiteral(":pVid"), int(visible));
    query.bindValue(QStringLiteral(":pLoz"), password);
    query.bindValue(QStringLiteral(":pPra"), rightsToColumn(prava));
    query.bindValue(QStringLiteral(":pIDK"), id);
    if (!query.exec()) {
        logFailure(query);
        return;
    }
    qInfo() << "Promijenjeni podaci za korisnika: " << username;
}

bool Korisnik::promjenaLozinke()
{
    const QString newHash = User::hashPassword(password);
    const QString oldHash = User::hashPassword(oldPassword);
    SqlQuery query(connection());
    query.prepare(QStringLiteral("UPDATE user SET `password_hash` = :pNew WHERE id = :pId and `password_hash` = :pOld"));
    query.bindValue(QStringLiteral(":pNew"), newHash);
    query.bindValue(QStringLiteral(":pId"), id);
    query.bindValue(QStringLiteral(":pOld"), oldHash);
    if (!query.exec()) {
        logFailure(query);
        return false;
    }
    bool changed = query.numRowsAffected() > 0;
    if (!changed && newHash == oldHash) {
        // MySQL counts changed rows, not matched ones: keeping the same password changes
        // nothing, so whether the current password was right is asked separately.
        SqlQuery check(connection());
        check.prepare(QStringLiteral("SELECT id FROM user WHERE id = :pId and `password_hash` = :pOld"));
        check.bindValue(QStringLiteral(":pId"), id);
        check.bindValue(QStringLiteral(":pOld"), oldHash);
        changed = check.exec() && check.next();
    }
    if (!changed) {
        // The password form says it to whoever typed it.
        qWarning() << "Pogrešna stara lozinka " << username;
        return false;
    }
    qInfo() << "Promijenjena lozinka za korisnika: " << username;
    return true;
}

void Korisnik::remove()
{
    QMessageBox box;
    box.setWindowTitle(QCoreApplication::translate("Korisnik", "Brisanje zapisa"));
    box.setInformativeText(QCoreApplication::translate("Korisnik", "Da li ste sigurni da zelite da obrisete korisnika ")
                           + username + QStringLiteral("?"));
    QPushButton *confirm = box.addButton(QCoreApplication::translate("Korisnik", "obriši"), QMessageBox::AcceptRole);
    box.addButton(QCoreApplication::translate("Korisnik", "odustani"), QMessageBox::RejectRole);
    Baza::runDialog(&box);
    if (box.clickedButton() != confirm)
        return;
    SqlQuery query(connection());
    query.prepare(QStringLiteral("DELETE from user where id = :pIDK"));
    query.bindValue(QStringLiteral(":pIDK"), id);
    if (!query.exec()) {
        logFailure(query);
        return;
    }
    qInfo() << "Obrisan korisnik: " << username;
}

void Korisnik::load(int userId)
{
    SqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT id, username, password_hash, flags, active, visible FROM user WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), userId);
    if (!query.exec() || !query.next()) {
        qWarning() << "Nije pronadjen korisnik id = " << userId;
        return;
    }
    const QSqlRecord row = query.record();
    id = row.value(QStringLiteral("id")).toInt();
    prava = rightsFromColumn(row.value(QStringLiteral("flags")).toInt());
    active = row.value(QStringLiteral("active")).toInt() != 0;
    visible = row.value(QStringLiteral("visible")).toInt() != 0;
    username = row.value(QStringLiteral("username")).toString();
    passwordHash = row.value(QStringLiteral("password_hash")).toString();
    password = passwordHash;
}

void Korisnik::Odjavi()
{
    if (id != 0)
        qInfo() << "Odjavljen korisnik: " << username;
    id = 0;
    username.clear();
    name.clear();
    password.clear();
    prava = 0;
    active = true;
    visible = false;
}

void Korisnik::endShift()
{
    QSqlDatabase db = connection();
    SqlQuery open(db);
    if (!open.exec(QStringLiteral("SELECT s.id, s.user_id, u.username FROM shift s LEFT JOIN user u ON u.id = s.user_id "
                                  "WHERE s.`end` IS NULL ORDER BY s.id"))) {
        qCritical() << "Greška završavanja smjene: " << open.lastError().text();
        return;
    }
    QStringList closedBy;
    while (open.next()) {
        qDebug() << open.record();
        closedBy << open.value(2).toString();
    }
    if (closedBy.isEmpty())
        return;
    // One statement, so the open shifts end together or not at all.
    SqlQuery close(db);
    close.prepare(QStringLiteral("UPDATE shift SET `end` = :end, remote_version = NULL WHERE `end` IS NULL"));
    close.bindValue(QStringLiteral(":end"), now(db));
    if (!close.exec()) {
        qCritical() << "Greška završavanja smjene: " << close.lastError().text();
        return;
    }
    for (const QString &user : qAsConst(closedBy))
        qInfo() << "Korisnik: " << user << " završio smjenu";
}

void Korisnik::startShift()
{
    endShift();
    QSqlDatabase db = connection();
    SqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO shift( user_id, `start`) VALUES (:pID, :pNow)"));
    query.bindValue(QStringLiteral(":pID"), id);
    query.bindValue(QStringLiteral(":pNow"), now(db));
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return;
    }
    Shift::updateInstance();
    qInfo() << "Korisnik: " << username << " preuzeo smjenu";
}

void Korisnik::loadFromShift()
{
    SqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT user_id FROM shift WHERE `end` IS NULL ORDER BY id DESC")) || !query.next())
        return;
    load(query.value(0).toInt());
    qWarning() << "Korisnik: " << username << " nastavio smjenu";
}
