/*
 * Creates one parentless object on first request and returns it on later ones.
 */
#include "trade/users/usermodule.h"

UserModule *UserModule::one = nullptr;

UserModule::UserModule(QObject *parent)
    : QObject(parent)
{
}

UserModule *UserModule::instance()
{
    if (!one)
        one = new UserModule(nullptr);
    return one;
}
