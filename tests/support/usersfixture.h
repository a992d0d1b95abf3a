#pragma once

#include "bazatestdatabase.h"
#include "db/record.h"
#include "shippeddatabase.h"
#include "testdatabase.h"
#include "trade/users/korisnik.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

/// A fresh test database made the database of the database manager's main-thread
/// connection: with `Tables` a copy of tables `user`, `shift` and `shift_user` (quick, for
/// most tests), with `Schema` the program's own schema script of the driver (slow on
/// MariaDB), with `Installation` what the point-of-sale scenario installs (accounts 1
/// "kelvora" and 2 "admin", the first shift 1 open for account 1 with that account in
/// it), with `Uninstalled` the program's schema and migrations before any scenario ran
/// (no account, no shift). The process-wide current user, current shift and user model
/// start empty and are dropped again afterwards, as is any dialog answer a test
/// installed. Declare it after the `TestDatabase`.
class UsersFixture : public BazaTestDatabase
{
public:
    enum Setup { Tables, Schema, Installation, Uninstalled };

    explicit UsersFixture(TestDatabase &db, Setup setup = Tables)
        : BazaTestDatabase(db)
    {
        switch (setup) {
        case Tables: createTables(db); break;
        case Schema: createSchema(db); break;
        case Installation: m_schemaCreated = ShippedDatabase::prepare(QStringLiteral("pos")); break;
        case Uninstalled: m_schemaCreated = ShippedDatabase::prepare(); break;
        }
        resetSingletons();
    }
    ~UsersFixture()
    {
        resetSingletons();
        Baza::setDialogRunner(nullptr);
    }

    /// The first column of the first row of `sql`.
    static QVariant scalar(const QString &sql)
    {
        QSqlQuery query(connection());
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }

    /// Adds an account the way the user administration does; its id.
    static int addUser(const QString &username, const QString &password, qint32 flags = 0, bool active = true,
                       bool visible = true)
    {
        Korisnik k;
        k.username = username;
        k.password = password;
        k.prava = Korisnik::rightsFromColumn(flags);
        k.active = active;
        k.visible = visible;
        k.insert();
        return k.id;
    }

    /// A local date-time as the program writes it into the manager's database: ISO text
    /// with its offset on SQLite, the value itself on MySQL.
    static QVariant stored(const QDateTime &t) { return isSqlite() ? QVariant(Record::isoDateTime(t)) : QVariant(t); }

    /// Adds a shift row of the test's own for `userId` (after any the setup has), started on
    /// 1 January 2026 at 08:00 and, when `ended`, ended at 16:00; its id.
    static int addShift(int userId, bool ended = false)
    {
        const QDate day(2026, 1, 1);
        QSqlQuery query(connection());
        query.prepare(QStringLiteral("INSERT INTO shift (user_id, `start`, `end`) VALUES (:u, :s, :e)"));
        query.bindValue(QStringLiteral(":u"), userId);
        query.bindValue(QStringLiteral(":s"), stored(QDateTime(day, QTime(8, 0))));
        query.bindValue(QStringLiteral(":e"),
                        ended ? stored(QDateTime(day, QTime(16, 0))) : QVariant(QVariant::String));
        if (!query.exec())
            qWarning() << "test shift insert failed" << query.lastError().text();
        return query.lastInsertId().toInt();
    }

    static void resetSingletons()
    {
        delete UserModel::one;
        UserModel::one = nullptr;
        delete Shift::one;
        Shift::one = nullptr;
        User::setCurrent(nullptr);
    }

    /// A dialog answer that logs in through a login dialog with these credentials.
    static Baza::DialogRunner loginAs(const QString &username, const QString &password)
    {
        return [username, password](QDialog *dialog) {
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("Korisnik"))) {
                if (name->isEnabled())
                    name->setText(username);
                dialog->findChild<QLineEdit *>(QStringLiteral("Lozinka"))->setText(password);
                dialog->findChild<QPushButton *>(QStringLiteral("Prijavi"))->click();
            }
            return int(QDialog::Rejected);
        };
    }

    /// True when the schema script ran without a critical line (`Schema`) or the
    /// installation was made (`Installation`, `Uninstalled`).
    bool schemaCreated() const { return m_schemaCreated; }

private:
    void createSchema(TestDatabase &db)
    {
        // SQLite: the first connection finds no file and runs the schema into a new one.
        m_schemaCreated = connection().isOpen();
        if (db.driver() == TestDatabase::MariaDB)
            m_schemaCreated = m_schemaCreated && Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/QMYSQL.sql"));
    }

    static void createTables(TestDatabase &db)
    {
        QSqlDatabase own = db.open(QStringLiteral("users-fixture"));
        const bool sqlite = db.driver() == TestDatabase::SQLite;
        for (const QString &sql : sqlite ? sqliteTables() : mysqlTables()) {
            QSqlQuery query(own);
            if (!query.exec(sql))
                qWarning().noquote() << "fixture table failed:" << query.lastError().text() << sql;
        }
        own.close();
    }

    static QStringList sqliteTables()
    {
        return {
            QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "user" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
                "name" VARCHAR(45), "username" VARCHAR(50), "password_hash" VARCHAR(32) NOT NULL,
                "email" VARCHAR(50), "flags" INT NOT NULL DEFAULT 0, "visible" INT NOT NULL DEFAULT 1,
                "active" INT NOT NULL DEFAULT 1, "home_id" INT NOT NULL DEFAULT 1, "version" INT,
                "password_bcrypt" INT, "remember_token" VARCHAR(100), "created_at" TIMESTAMP,
                "updated_at" TIMESTAMP, "email_verified_at" TIMESTAMP))"),
            QStringLiteral(R"(CREATE UNIQUE INDEX IF NOT EXISTS "user__username" ON "user" ("username" DESC))"),
            QStringLiteral(R"(CREATE UNIQUE INDEX IF NOT EXISTS "user__email" ON "user" ("email" DESC))"),
            QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "shift" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
                "number" INT, "user_id" INTEGER NOT NULL, "confirm_login" SMALLINT NOT NULL DEFAULT 0,
                "start" DATETIME NOT NULL, "end" DATETIME, "remote_id" INT, "remote_version" INT,
                CONSTRAINT "shift__user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id")
                ON DELETE RESTRICT ON UPDATE RESTRICT))"),
            QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "shift_user" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
                "shift_id" INTEGER NOT NULL, "user_id" INT NOT NULL,
                CONSTRAINT "shift__user_shift_id_fk" FOREIGN KEY ("shift_id") REFERENCES "shift" ("id")
                ON DELETE RESTRICT ON UPDATE RESTRICT,
                CONSTRAINT "shift__user_user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id")
                ON DELETE RESTRICT ON UPDATE RESTRICT))"),
        };
    }

    static QStringList mysqlTables()
    {
        return {
            QStringLiteral("CREATE TABLE IF NOT EXISTS `user` (`id` int NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                           " `name` varchar(45) DEFAULT NULL, `username` varchar(50) DEFAULT NULL,"
                           " `password_hash` varchar(32) NOT NULL, `email` varchar(50) DEFAULT NULL,"
                           " `flags` int NOT NULL DEFAULT 0, `visible` int NOT NULL DEFAULT 1,"
                           " `active` int NOT NULL DEFAULT 1, `home_id` int NOT NULL DEFAULT 1,"
                           " `version` int DEFAULT NULL, `password_bcrypt` int DEFAULT NULL,"
                           " `remember_token` varchar(100) DEFAULT NULL, `created_at` timestamp NULL DEFAULT NULL,"
                           " `updated_at` timestamp NULL DEFAULT NULL, `email_verified_at` timestamp NULL DEFAULT NULL,"
                           " UNIQUE KEY `user__username` (`username`), UNIQUE KEY `user__email` (`email`),"
                           " KEY `user__home_id` (`home_id`)"
                           ") ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_bin"),
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS `shift` (`id` bigint NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                " `number` int DEFAULT NULL, `user_id` int NOT NULL,"
                " `confirm_login` tinyint NOT NULL DEFAULT 0, `start` datetime NOT NULL,"
                " `end` datetime DEFAULT NULL, `remote_id` int DEFAULT NULL, `remote_version` int DEFAULT NULL,"
                " KEY `shift__user_id` (`user_id`),"
                " CONSTRAINT `shift__user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`)"
                ") ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_bin"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `shift_user` (`id` bigint NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                           " `shift_id` bigint NOT NULL, `user_id` int NOT NULL,"
                           " CONSTRAINT `shift__user_shift_id_fk` FOREIGN KEY (`shift_id`) REFERENCES `shift` (`id`),"
                           " CONSTRAINT `shift__user_user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`)"
                           ") ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_general_ci"),
        };
    }

    bool m_schemaCreated = true;
};
