#pragma once

#include "db/synctabletemplate.h"
#include "trade/users/user.h"

#include <QJsonArray>

/// Every row of table `user`, keyed by id: the lookups of shift users, cashiers and sellers
/// go through its id map. Process-wide (`instance`), created and loaded on first use, lives
/// in the thread that made it (the GUI thread) until the process ends. Seeds an empty table
/// with the root and administrator accounts, whose passwords are settings without a
/// built-in value; merges the back-office server's "user" array.
class UserModel : public SyncTableTemplate<User>
{
    Q_OBJECT

public:
    explicit UserModel(QObject *parent = nullptr);

    static UserModel *instance();
    static UserModel *one;

    /// The settings that give the seeded accounts their passwords: properties of the
    /// application object (as "--property rootPassword:..." sets them).
    static const char *const rootPasswordProperty;
    static const char *const adminPasswordProperty;

    void load();

    /// The critical line of a first start that seeds no account: how to give the passwords.
    static QString noAccountMessage();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void update(QJsonArray array, bool replace) override;

private:
    void seed();
    bool seedAccount(const QString &username, const char *passwordProperty, const char *createdMessage);
};
