#pragma once

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QVariant>

/// Base of every configurable component: the properties `id`, `path`, `lastError` and
/// `busy`, error reporting through `setLastError`, aliases under which an object answers
/// for an inner one, and the two process-wide registries (objects by path, classes by
/// name) through which components find each other. Registries are filled on the main
/// thread during start-up and never emptied; they hold non-owning pointers. The error text
/// may be set and read from different threads.
class Object : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)

public:
    explicit Object(QObject *parent = nullptr);

    int id() const { return m_id; }
    QString path() const { return m_path; }
    /// Safe to read from any thread while another sets it.
    QString lastError() const;
    /// Keeps `text` as the last error and announces it as `setLastError` does, but logs it as a
    /// warning: an error on the way to a verdict that the code deciding it reports to the
    /// cashier, once, in words of what to do next.
    void noteLastError(const QString &text);
    bool busy() const { return m_busy; }
    QDateTime lastErrorTime() const;

    bool is(const QString &name) const;
    void is(const QString &name, QObject *target);
    QObject *as(const QString &name) const;

    static void registerObject(const QString &path, QObject *object);
    static QObject *findObject(const QString &path, const QString &className = QString());
    static QList<QObject *> findClass(const QString &className);
    static void addMetaObject(const QMetaObject *metaObject);

    static bool invoke(QObject *object, const QString &call);
    static bool invoke(const QString &path, const QString &call);

    /// True when the object's class, a base class or a declared interface is `name`.
    static bool passesClassTest(const QObject *object, const QString &name);

    static QMap<QString, QObject *> objectMap;
    static QMap<QString, const QMetaObject *> metaObjectMap;

signals:
    void idChanged(int id);
    void pathChanged(QString path);
    void lastErrorChanged(QString lastError);
    void busyChanged(bool busy);

public slots:
    void setId(int id);
    void setPath(QString path);
    bool saveProperty(QString property, QVariant value);
    void setLastError(QString lastError);
    void setBusy(bool busy);

protected:
    QMap<QString, QObject *> aliases;

private:
    void keepLastError(const QString &lastError, QtMsgType level);
    int m_id = 0;
    QString m_path;
    // A printer thread sets the error text that the GUI thread reads.
    mutable QMutex m_errorMutex;
    QString m_lastError;
    QDateTime m_lastErrorTime;
    bool m_busy = false;
};
