#include "trade/users/usermodel.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

UserModel *UserModel::one = nullptr;
const char *const UserModel::rootPasswordProperty = "rootPassword";
const char *const UserModel::adminPasswordProperty = "adminPassword";

UserModel::UserModel(QObject *parent)
    : SyncTableTemplate<User>(parent)
{
    setObjectName(QStringLiteral("UserModel"));
}

UserModel *UserModel::instance()
{
    return SyncTable::singleton(one, [](UserModel *model) {
        model->load();
        model->followEdits(QStringLiteral("user"));
    });
}

void UserModel::load()
{
    QList<User *> users;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM user"), "Učitavanje korisnika...",
                              "Greska ucitavanja korisnika iz baze", users))
        return;
    const QMap<int, Record *> loaded = byId(users);
    setMap(loaded);
    if (loaded.isEmpty())
        seed();
}

// The seeded accounts reach the model at the next load, that is at the next start. An
// account with a password everybody can guess is worse than no account, so one without its
// password setting is left out; a start that seeds nobody says how to give the passwords.
void UserModel::seed()
{
    qDebug() << objectName() << "Kreiranje root korisnika";
    const bool root = seedAccount(QStringLiteral("kelvora"), rootPasswordProperty, "Kreiran korisnik kelvora");
    const bool admin = seedAccount(QStringLiteral("admin"), adminPasswordProperty, "Kreiran korisnik admin");
    if (!root && !admin)
        qCritical().noquote() << objectName() << noAccountMessage();
}

QString UserModel::noAccountMessage()
{
    return QStringLiteral("Nijedan korisnik nije kreiran: lozinke se zadaju pri pokretanju sa "
                          "--property %1:... --property %2:... (korisnici kelvora i admin); lozinku u komandnoj "
                          "liniji vide svi lokalni korisnici, formular instalacije je ne pokazuje")
        .arg(QLatin1String(rootPasswordProperty), QLatin1String(adminPasswordProperty));
}

bool UserModel::seedAccount(const QString &username, const char *passwordProperty, const char *createdMessage)
{
    const QString password = qApp ? qApp->property(passwordProperty).toString() : QString();
    if (password.isEmpty()) {
        qWarning() << objectName() << "Lozinka nije podesena, korisnik nije kreiran:" << username
                   << "svojstvo" << passwordProperty;
        return false;
    }
    // The hash is computed here, not by SQL MD5(), which SQLite lacks, so no plain password
    // ever travels in a statement.
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("INSERT INTO user (username, password_hash) VALUES (:username, :hash)"));
    query.bindValue(QStringLiteral(":username"), username);
    query.bindValue(QStringLiteral(":hash"), User::hashPassword(password));
    if (!query.exec())
        return false;
    qDebug() << objectName() << createdMessage;
    return true;
}

void UserModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    QMap<int, Record *> incoming = jsonRecords(array);
    for (Record *user : qAsConst(incoming)) {
        // No e-mail from the server never overwrites one here, and new users without one
        // get NULL: `email` is unique, the empty text included.
        if (user->value(QStringLiteral("email")).toString().isEmpty())
            user->remove(QStringLiteral("email"));
    }
    mergeMap(incoming, replace);
}

int UserModel::columnCount(const QModelIndex &) const
{
    return 5;
}

QVariant UserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const User *user = at(index.row());
    if (!user)
        return QVariant();
    switch (index.column()) {
    case 0:
        return user->id();
    case 1:
        return user->value(QStringLiteral("username"));
    case 4:
        return user->value(QStringLiteral("version")).toInt();
    default:
        return QVariant();
    }
}
