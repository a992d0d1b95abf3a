#include "secretproperty.h"

#include <QStringList>

const QString SecretProperty::mask = QStringLiteral("********");

bool SecretProperty::isSecret(const QString &name)
{
    QString member = name;
    const int call = member.indexOf(QLatin1Char('('));
    if (call >= 0)
        member.truncate(call);
    const int steps = member.lastIndexOf(QLatin1String("::"));
    if (steps >= 0)
        member = member.mid(steps + 2);
    member = member.trimmed().toLower();
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("passwd"),
                                      QStringLiteral("lozinka"), QStringLiteral("token"),
                                      QStringLiteral("secret")};
    for (const QString &word : words) {
        if (member.contains(word))
            return true;
    }
    // The PIN of a fiscal device's secure element; "drawerPin" and the like name wires.
    if (member == QLatin1String("pin") || member.endsWith(QLatin1String("pincode")))
        return true;
    // privateKey, apiKey and the like; a bare "key" names a table column in some rows.
    return member.endsWith(QLatin1String("key")) && member != QLatin1String("key");
}

QString SecretProperty::loggable(const QString &name, const QString &value)
{
    return !value.isEmpty() && isSecret(name) ? mask : value;
}
