// Calling a method of a running object from a call text such as "add(/ac-form,0,0)" or
// "Port::setAgentCode(/display-port)": configuration rows, tools and the updater use it.
#include "object.h"
#include "secretproperty.h"

#include <QDebug>
#include <QMetaMethod>

#include <algorithm>
#include <array>

namespace {

constexpr int kMaxArguments = 9;

// "%2C" and friends: arguments carry commas, parentheses and "::" percent-encoded.
QString decodeArgument(const QString &text)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QObject *walkSteps(QObject *object, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (!object)
            break;
        if (auto *o = qobject_cast<Object *>(object))
            object = o->as(step);
        else if (!Object::passesClassTest(object, step))
            object = nullptr;
    }
    return object;
}

QList<QByteArray> findCandidates(const QMetaObject *meta, const QString &methodPart, const QString &name,
                                 int argumentCount)
{
    QList<QByteArray> candidates;
    const bool exact = methodPart.endsWith(QLatin1String("()"));
    const QByteArray exactSignature = methodPart.toUtf8();
    const QByteArray prefix = name.toUtf8() + '(';
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QByteArray signature = meta->method(i).methodSignature();
        const bool match = exact ? signature == exactSignature
                                 : signature.startsWith(prefix) && signature.count(',') == argumentCount - 1;
        if (match && !candidates.contains(signature))
            candidates.append(signature);
    }
    // A slot with a default argument also appears as a clone without it. "occupy(2)" means
    // occupy(int), not the clone occupy(), which would otherwise make every such call text
    // ambiguous and the slot's argument unreachable from configuration.
    if (candidates.size() > 1) {
        QList<QByteArray> withoutClones;
        for (const QByteArray &signature : qAsConst(candidates)) {
            const QMetaMethod method = meta->method(meta->indexOfMethod(signature.constData()));
            const bool clone = (method.attributes() & QMetaMethod::Cloned) != 0;
            const bool takesArgument = method.parameterCount() > 0 || argumentCount <= 1;
            if (!clone || method.parameterCount() == argumentCount || (takesArgument && argumentCount == 0))
                withoutClones.append(signature);
        }
        if (!withoutClones.isEmpty())
            candidates = withoutClones;
    }
    return candidates;
}

QList<QByteArray> parameterTypes(const QByteArray &signature)
{
    const int open = signature.indexOf('(');
    const int close = signature.lastIndexOf(')');
    QList<QByteArray> types;
    for (const QByteArray &t : signature.mid(open + 1, close - open - 1).split(',')) {
        if (!t.isEmpty())
            types.append(t);
    }
    return types;
}

} // namespace

bool Object::invoke(const QString &path, const QString &call)
{
    return invoke(findObject(path), call);
}

bool Object::invoke(QObject *object, const QString &call)
{
    QStringList steps = call.split(QStringLiteral("::"));
    const QString methodPart = steps.takeLast();
    object = walkSteps(object, steps);
    if (!object) {
        qCritical() << QStringLiteral("Object %1 not found").arg(methodPart);
        return false;
    }

    const int open = methodPart.indexOf(QLatin1Char('('));
    const int close = methodPart.indexOf(QLatin1Char(')'));
    if (!(open < close)) {
        qCritical() << object->objectName() << QStringLiteral("method %1 not recognized %1 ").arg(methodPart);
        return false;
    }
    const QString name = methodPart.left(open);
    QStringList arguments = methodPart.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    for (QString &argument : arguments)
        argument = decodeArgument(argument);

    const QList<QByteArray> candidates = findCandidates(object->metaObject(), methodPart, name, arguments.size());
    if (candidates.isEmpty()) {
        qCritical() << object->objectName() << QStringLiteral("method %1 not found").arg(name);
        return false;
    }
    if (candidates.size() > 1) {
        QStringList list;
        for (const QByteArray &c : candidates)
            list << QString::fromUtf8(c);
        qCritical() << object->objectName()
                    << QStringLiteral("too many possible methods with name %1").arg(list.join(','));
        return false;
    }
    const QByteArray signature = candidates.first();
    const QList<QByteArray> types = parameterTypes(signature);
    if (types.size() > kMaxArguments) {
        qCritical() << object->objectName()
                    << QStringLiteral("Invoke method %1 failed ").arg(QString::fromUtf8(signature));
        return false;
    }

    QList<QVariant> values;
    QList<int> typeIds;
    for (int i = 0; i < types.size(); ++i) {
        const int typeId = QMetaType::type(types.at(i).constData());
        const QString text = arguments.value(i);
        QVariant value(text);
        if (!value.convert(typeId))
            qWarning() << QStringLiteral("cannot convert %1 to type %2").arg(text).arg(typeId);
        values.append(value);
        typeIds.append(typeId);
    }

    std::array<QGenericArgument, kMaxArguments + 1> args {};
    for (int i = 0; i < values.size(); ++i) {
        if (!values.at(i).isValid()) {
            qDebug() << QStringLiteral("QVariant variable %1 is invalid").arg(values.at(i).toString());
            break;
        }
        args[i] = QGenericArgument(types.at(i).constData(), values.at(i).constData());
    }

    // A password handed to a setter must not reach the log.
    QStringList shown = arguments;
    if (SecretProperty::isSecret(name))
        std::fill(shown.begin(), shown.end(), SecretProperty::mask);
    qDebug() << object->objectName() << QStringLiteral("Invoking method %1").arg(name) << "args " << types << "types "
             << typeIds << "values " << shown;
    const bool ok = QMetaObject::invokeMethod(object, name.toUtf8().constData(), Qt::AutoConnection, args[0], args[1],
                                              args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
    if (ok) {
        qDebug() << "Invoke success" << object << name;
        return true;
    }
    qCritical() << object->objectName() << QStringLiteral("Invoke method %1 failed ").arg(QString::fromUtf8(signature));
    return false;
}
