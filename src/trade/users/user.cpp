#include "trade/users/user.h"

#include "net/sync.h"

#include <QCryptographicHash>
#include <QDebug>

User *User::one = nullptr;

namespace {
// The record behind `User::one` whenever this class chooses it; never freed, so a pointer
// read from `User::one` stays usable after the current user changes.
User &currentUserRecord()
{
    static User *record = new User;
    return *record;
}

// The back-office client asks for the current user on the thread that sends, as it read
// `User::one` itself before: the pointer is read once per question.
bool currentSyncUser(const QString &keyField, SyncUser *user, QJsonObject *login)
{
    const User *current = User::one;
    if (!current)
        return false;
    if (user) {
        user->id = current->id();
        user->username = current->username();
        user->password = current->password();
        user->passwordHash = current->passwordHash();
        user->signingKey = current->value(keyField).toString();
    }
    if (login)
        *login = current->toJsonObject();
    return true;
}

void takeSyncLogin(const QString &username, const QString &password)
{
    if (!User::one)
        User::one = new User;
    // A stored user signs with its own id and hash; only a stranger takes these.
    if (User::one->id() != 0)
        return;
    User::one->setUsername(username);
    User::one->setPassword(password);
}

// In this file, beside `User::one`, so that every program that can have a current user
// (whatever sets or reads `User::one` links this object) tells the client before main runs.
// Not in the application's start-up: tests and tools set `User::one` without it.
[[maybe_unused]] const bool kSyncUserSource = (Sync::setUserSource({ &currentSyncUser, &takeSyncLogin }), true);
} // namespace

User::User()
{
    table = QStringLiteral("user");
}

User::~User() = default;

QString User::username() const
{
    return value(QStringLiteral("username")).toString();
}

QString User::email() const
{
    return value(QStringLiteral("email")).toString();
}

QString User::passwordHash() const
{
    return value(QStringLiteral("password_hash")).toString();
}

void User::setUsername(const QString &username)
{
    insert(QStringLiteral("username"), username);
}

void User::setPassword(const QString &password)
{
    m_password = password;
    insert(QStringLiteral("password_hash"), hashPassword(password));
}

QString User::hashPassword(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

User *User::setCurrent(const User *user)
{
    if (!user) {
        one = nullptr;
        return nullptr;
    }
    // A record somebody observes belongs to a model: reloading it would change that
    // model's row, so the current user moves to a record of its own.
    if (!one || one->observerCount() > 0)
        one = &currentUserRecord();
    if (one != user)
        one->copyFrom(*user);
    return one;
}

User *User::current()
{
    if (!one)
        one = &currentUserRecord();
    return one;
}

void User::copyFrom(const User &other)
{
    table = other.table;
    lastError = other.lastError;
    values = other.values;
    changes = other.changes;
    errors = other.errors;
    m_saveState = other.m_saveState;
    m_readOnly = other.m_readOnly;
    propertyCache = QJsonObject();
    m_password = other.m_password;
}

QDebug operator<<(QDebug debug, const User &user)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Korisnik: " << user.value(QStringLiteral("id")) << " - "
                    << user.value(QStringLiteral("username"));
    return debug;
}

bool operator>(const User &a, const User &b)
{
    if (a.value(QStringLiteral("id")).toInt() != b.value(QStringLiteral("id")).toInt())
        return false;
    if (a.value(QStringLiteral("version")).toInt() != b.value(QStringLiteral("version")).toInt())
        return true;
    // A field neither copy holds reads as "" on both sides, so "username_hash", which the
    // table lacks, never decides on its own.
    static const char *const texts[] = {"username_hash", "password_hash", "email"};
    for (const char *key : texts) {
        const QString k = QString::fromLatin1(key);
        if (a.value(k).toString() != b.value(k).toString())
            return true;
    }
    if (a.value(QStringLiteral("visible")).toBool() != b.value(QStringLiteral("visible")).toBool())
        return true;
    for (const char *key : {"status", "name"}) {
        const QString k = QString::fromLatin1(key);
        if (a.value(k).toString() != b.value(k).toString())
            return true;
    }
    return false;
}
