#include "objectmodel.h"

#include "core/activemask.h"
#include "core/object.h"
#include "core/secretproperty.h"
#include "core/wiring.h"
#include "db/baza.h"
#include "db/sqlquery.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QLayout>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

QString &ObjectModel::active = ActiveMask::text;
bool ObjectModel::loadConfig = true;
ObjectModel *ObjectModel::one = nullptr;

ObjectModel::ObjectModel(QObject *parent)
    : SyncTableTemplate<Record>(parent)
{
    setObjectName(QStringLiteral("ObjectModel"));
}

ObjectModel *ObjectModel::instance()
{
    if (!one)
        one = new ObjectModel(nullptr);
    return one;
}

int ObjectModel::columnCount(const QModelIndex &) const
{
    return 0;
}

QVariant ObjectModel::data(const QModelIndex &, int) const
{
    return QVariant();
}

qlonglong ObjectModel::activeMask()
{
    return ActiveMask::value();
}

QObject *ObjectModel::newObject(const QString &className)
{
    // A name the type system knows (QString, QDate, ...) that is not a registered class
    // cannot be an object.
    if (QMetaType::type(className.toLatin1().constData()) != QMetaType::UnknownType
        && !Object::metaObjectMap.contains(className)) {
        qCritical() << tr("Class %1 does not inherit QObject").arg(className);
        return nullptr;
    }
    const QMetaObject *meta = Object::metaObjectMap.value(className, nullptr);
    if (!meta) {
        qCritical() << tr("Class %1 does not exist").arg(className);
        return nullptr;
    }
    QObject *object = meta->newInstance();
    if (!object)
        qCritical()
            << tr(" Cannot create instance of class %1, is constuctor declared with Q_INVOKABLE?").arg(className);
    return object;
}

// Widgets abort the process without a QApplication, and the tray icon crashes it, so such
// a class is found before anything is made.
bool ObjectModel::needsWidgets(const QString &className)
{
    const QMetaObject *meta = Object::metaObjectMap.value(className, nullptr);
    if (!meta)
        return false;
    for (const QMetaObject *widgetBase : {&QWidget::staticMetaObject, &QSystemTrayIcon::staticMetaObject,
                                          &QLayout::staticMetaObject, &QAction::staticMetaObject}) {
        if (meta->inherits(widgetBase))
            return true;
    }
    return false;
}

void ObjectModel::loadTable()
{
    m_widgetClassWithoutGui.clear();
    qDebug() << objectName() << "Učitavanje objekata...";
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT * FROM object WHERE (active & :mask) <> 0 ORDER BY id"));
    query.bindValue(QStringLiteral(":mask"), activeMask());
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja objekata iz baze " << query.lastError().text();
        return;
    }
    // Every row is read before the first object is made: a constructor may change the
    // schema (the updater's migrations), which SQLite refuses while this statement is
    // still open on the connection.
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    query.finish();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        for (const QSqlRecord &row : qAsConst(rows)) {
            const QString className = row.value(QStringLiteral("class")).toString();
            if (needsWidgets(className)) {
                m_widgetClassWithoutGui = className;
                qCritical().noquote() << objectName() << "Konfiguracija trazi graficki interfejs (klasa" << className
                                      << "), a program je pokrenut sa --no-gui: objekti nisu napravljeni";
                return;
            }
        }
    }
    QMap<int, Record *> loaded;
    for (const QSqlRecord &row : qAsConst(rows)) {
        auto *record = new Record();
        record->table = QStringLiteral("object");
        record->loadRecord(row);
        const int id = record->id();
        const QVariant pathValue = record->value(QStringLiteral("path"));
        const QString path = pathValue.isNull() ? QStringLiteral("/%1").arg(id) : pathValue.toString();
        const QString className = record->value(QStringLiteral("class")).toString();
        const QString name = record->value(QStringLiteral("name")).toString();
        const QString config = record->value(QStringLiteral("config")).toString();

        QObject *object = newObject(className);
        if (!object) {
            qCritical() << "Ne moze se kreirati objekat klase " << className;
            delete record;
            continue;
        }
        object->setObjectName(name);
        object->setProperty("id", id);
        object->setProperty("path", path);
        if (object->thread() == QThread::currentThread())
            object->setProperty("configString", config);
        else if (!config.isEmpty()) // objects in a thread of their own (the mail senders) mostly have none
            qCritical() << name << "is in different thread, cannot set objConfig " << config;
        Object::registerObject(path, object);
        delete loaded.value(id, nullptr);
        loaded.insert(id, record);
        if (id < minId)
            minId = id;
    }
    setMap(loaded);
}

void ObjectModel::loadConnections()
{
    qDebug() << " - - object_connection - - ";
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT id, emiter_id, `signal`, receiver_id, slot FROM object_connection "
                                 "WHERE (active & :mask) <> 0"));
    query.bindValue(QStringLiteral(":mask"), activeMask());
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return;
    }
    QStringList columns;
    const QSqlRecord header = query.record();
    for (int i = 0; i < header.count(); ++i)
        columns << header.fieldName(i);
    qDebug() << columns.join(QLatin1Char('\t'));
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < 5; ++i)
            values << query.value(i).toString();
        qDebug() << values.join(QLatin1Char('\t'));
        const QString id = values.at(0), emitter = values.at(1), signal = values.at(2), receiver = values.at(3),
                      slot = values.at(4);
        QObject *from = Object::findObject(emitter);
        if (!from) {
            qCritical() << tr(" emiter object id: %1 not found").arg(emitter);
            continue;
        }
        QObject *to = Object::findObject(receiver);
        if (!to) {
            qCritical() << tr(" receiver object id: %1 not found").arg(receiver);
            continue;
        }
        if (!QObject::connect(from, signal.toLatin1().constData(), to, slot.toLatin1().constData(), Qt::AutoConnection))
            qCritical() << tr("error connecting signal %1 of %2 to slot %3 of %4, connection %5 failed ")
                               .arg(signal, emitter, slot, receiver, id);
        else
            Wiring::record(from, signal, to, receiver);
    }
}

void ObjectModel::configureObjects()
{
    for (int i = 0; i < Object::objectMap.size(); ++i) {
        QObject *object = Object::objectMap.values().at(i);
        if (loadConfig)
            initConfig(object);
        initProperties(object);
    }
}

void ObjectModel::initConfig(QObject *object)
{
    const QString config = object->property("configString").toString();
    for (const QString &item : config.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() == 2)
            loadProperty(object, pair.at(0), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.at(1).toUtf8())));
        else
            Object::invoke(object, item);
    }
}

void ObjectModel::initProperties(QObject *object)
{
    const int id = object->property("id").toInt();
    if (id == 0)
        return;
    SqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral("SELECT id, name, value FROM object_property WHERE object_id = :id ORDER BY id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return;
    }
    while (query.next()) {
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(query.value(2).toString().toUtf8()));
        loadProperty(object, query.value(1).toString(), value);
    }
}

bool ObjectModel::loadProperty(QObject *object, QString name, QVariant value)
{
    QStringList parts = name.split(QStringLiteral("::"));
    const QByteArray property = parts.last().trimmed().toLatin1();
    const bool call = property.isEmpty() || property == "invoke" || property.endsWith("()");
    // Passwords and tokens are configured like any property, but never logged in clear.
    const QString shown = call ? SecretProperty::loggable(value.toString(), value.toString())
                               : SecretProperty::loggable(name, value.toString().trimmed());
    qDebug() << QStringLiteral("Postavljam osobinu %1 na vrijednost %2 ").arg(name, shown);
    QObject *target = object;
    while (parts.size() > 1) {
        auto *o = qobject_cast<Object *>(target);
        QObject *next = o ? o->as(parts.first()) : (Object::passesClassTest(target, parts.first()) ? target : nullptr);
        if (!next) {
            qCritical() << object->objectName() << "Nije Klasa " << parts;
            return false;
        }
        target = next;
        parts.removeFirst();
    }
    if (call)
        return Object::invoke(object, value.toString());

    const QString text = value.toString().trimmed();
    if (target->setProperty(property.constData(), text)) {
        qDebug() << object->objectName() << QStringLiteral(" property `%1` set to value `%2`").arg(name, shown);
        return true;
    }
    const int number = text.toInt();
    if (target->setProperty(property.constData(), number)) {
        qDebug() << object->objectName()
                 << QStringLiteral(" property `%1` set to value `%2`")
                        .arg(name, SecretProperty::loggable(name, QString::number(number)));
        return true;
    }
    qCritical() << QStringLiteral(" property `%1` cannot be set to `%2`, does this prperty exist?").arg(name, shown);
    return false;
}

// Values are stored percent-encoded, as the loader decodes them: a stored "%41" must come
// back as "%41", not as "A".
bool ObjectModel::saveProperty(QObject *object, QString property, QVariant value)
{
    const int id = object->property("id").toInt();
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT id FROM object_property WHERE object_id = :id AND name = :name"));
    query.bindValue(QStringLiteral(":id"), id);
    query.bindValue(QStringLiteral(":name"), property);
    if (!query.exec())
        qCritical() << query.lastError().text();
    Record record;
    record.table = QStringLiteral("object_property");
    if (query.next()) {
        record.dbSelect(query.value(0).toInt());
    } else {
        record.insert(QStringLiteral("name"), property);
        record.insert(QStringLiteral("object_id"), QString::number(id));
    }
    record.insert(QStringLiteral("value"), QString::fromLatin1(value.toString().toUtf8().toPercentEncoding()));
    return record.dbSave();
}
