#pragma once

#include <QObject>

/// The users module's place in the object world: a singleton without behaviour of its
/// own, kept so the module has an object to register. Main thread.
class UserModule : public QObject
{
    Q_OBJECT

public:
    static UserModule *instance();
    static UserModule *one;

private:
    explicit UserModule(QObject *parent = nullptr);
};
