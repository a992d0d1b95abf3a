#include "object.h"

#include "systemclock.h"

#include <QCoreApplication>
#include <QDebug>

QMap<QString, QObject *> Object::objectMap;
QMap<QString, const QMetaObject *> Object::metaObjectMap;

namespace {
constexpr qint64 kErrorRepeatMs = 60000;
}

Object::Object(QObject *parent)
    : QObject(parent)
{
}

void Object::setId(int id)
{
    if (m_id == id)
        return;
    m_id = id;
    emit idChanged(id);
}

void Object::setPath(QString path)
{
    if (m_path == path)
        return;
    m_path = path;
    emit pathChanged(path);
}

bool Object::saveProperty(QString property, QVariant value)
{
    Q_UNUSED(property)
    Q_UNUSED(value)
    return false;
}

void Object::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

// One critical line per failure, then warnings while the same text repeats, and another
// critical line at most once a minute: a device that keeps failing must not flood the log.
QString Object::lastError() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_lastError;
}

QDateTime Object::lastErrorTime() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_lastErrorTime;
}

void Object::setLastError(QString lastError)
{
    keepLastError(lastError, QtCriticalMsg);
}

void Object::noteLastError(const QString &text)
{
    keepLastError(text, QtWarningMsg);
}

void Object::keepLastError(const QString &lastError, QtMsgType level)
{
    const QDateTime now = SystemClock::now();
    enum { Nothing, Critical, Warning, Changed } outcome = Nothing;
    {
        QMutexLocker lock(&m_errorMutex);
        if (lastError == m_lastError) {
            if (lastError.isEmpty())
                return;
            if (!m_lastErrorTime.isValid() || m_lastErrorTime.msecsTo(now) > kErrorRepeatMs) {
                m_lastErrorTime = now;
                outcome = Critical;
            } else {
                outcome = Warning;
            }
        } else {
            m_lastError = lastError;
            if (!lastError.isEmpty())
                m_lastErrorTime = now;
            outcome = Changed;
        }
    }
    // Logged and announced outside the lock: a listener may read the text back.
    const auto say = [this, &lastError, level] {
        (level == QtCriticalMsg ? qCritical() : qWarning()) << objectName() << lastError;
    };
    switch (outcome) {
    case Critical: say(); return;
    case Warning:
        qWarning() << objectName() << lastError;
        return;
    case Changed:
        emit lastErrorChanged(lastError);
        if (!lastError.isEmpty())
            say();
        return;
    case Nothing:
        return;
    }
}

bool Object::passesClassTest(const QObject *object, const QString &name)
{
    if (!object)
        return false;
    const QByteArray utf8 = name.toUtf8();
    return const_cast<QObject *>(object)->qt_metacast(utf8.constData()) != nullptr;
}

bool Object::is(const QString &name) const
{
    return passesClassTest(this, name) || aliases.contains(name);
}

void Object::is(const QString &name, QObject *target)
{
    if (target)
        aliases.insert(name, target);
    else
        aliases.remove(name);
}

QObject *Object::as(const QString &name) const
{
    if (passesClassTest(this, name))
        return const_cast<Object *>(this);
    return aliases.value(name, nullptr);
}

void Object::registerObject(const QString &path, QObject *object)
{
    if (!object)
        return;
    object->setProperty("path", path);
    objectMap.insert(path, object);
    // An object that goes before the program ends (a child the configuration made for a
    // while, a form closed) leaves the registry with it, or a later walk over the registry
    // would call a deleted object. The registry is the GUI thread's: an object deleted on
    // another thread is taken out there, a moment later.
    QObject *registry = QCoreApplication::instance();
    const auto forget = [path, object] {
        const auto held = objectMap.find(path);
        if (held != objectMap.end() && held.value() == object)
            objectMap.erase(held);
    };
    if (registry)
        QObject::connect(object, &QObject::destroyed, registry, forget);
    else
        QObject::connect(object, &QObject::destroyed, forget);
    if (passesClassTest(object, QStringLiteral("QWidget")))
        return;
    const QObjectList children = object->children();
    for (int j = 0; j < children.size(); ++j) {
        QObject *child = children.at(j);
        const QVariant childPath = child->property("path");
        if (childPath.isValid())
            registerObject(path + QLatin1Char('/') + childPath.toString(), child);
        else
            registerObject(path + QLatin1Char('/') + QString::number(j), child);
    }
}

static QObject *meetClass(QObject *object, const QString &className)
{
    if (className.isEmpty() || Object::passesClassTest(object, className))
        return object;
    if (auto *o = qobject_cast<Object *>(object)) {
        if (QObject *target = o->as(className))
            return target;
    }
    return nullptr;
}

QObject *Object::findObject(const QString &path, const QString &className)
{
    QObject *result = nullptr;
    if (path.startsWith(QLatin1Char('/'))) {
        if (QObject *found = objectMap.value(path, nullptr))
            result = meetClass(found, className);
    } else {
        const int wanted = path.toInt();
        for (auto it = objectMap.cbegin(); it != objectMap.cend() && !result; ++it) {
            const QVariant id = it.value()->property("id");
            if (id.isValid() && id.toInt() == wanted)
                result = meetClass(it.value(), className);
        }
    }
    if (!result) {
        if (!className.isEmpty())
            qWarning() << QStringLiteral("Search object error, object with path %1 and class %2 not found")
                              .arg(path, className);
        else
            qWarning() << QStringLiteral("Search object error, object with path %1 not found").arg(path);
    }
    return result;
}

QList<QObject *> Object::findClass(const QString &className)
{
    QList<QObject *> found;
    const QByteArray latin = className.toLatin1();
    for (auto it = objectMap.cbegin(); it != objectMap.cend(); ++it) {
        QObject *o = it.value();
        if (latin == o->metaObject()->className() || passesClassTest(o, className))
            found.append(o);
    }
    return found;
}

void Object::addMetaObject(const QMetaObject *metaObject)
{
    if (metaObject)
        metaObjectMap.insert(QString::fromLatin1(metaObject->className()), metaObject);
}
