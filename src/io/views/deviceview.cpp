#include "io/views/deviceview.h"

#include "core/object.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>

QHBoxLayout *DeviceView::fillWithGroup(QWidget *form, const QString &title, QGroupBox **group)
{
    auto *outer = new QHBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    *group = new QGroupBox(title, form);
    (*group)->setObjectName(QStringLiteral("group"));
    outer->addWidget(*group);
    return new QHBoxLayout(*group);
}

QObject *DeviceView::findViewee(const QWidget *form, const QString &path, const QString &className)
{
    QObject *found = Object::findObject(path);
    if (!found) {
        qCritical() << form->objectName() << ": " << path << " nije pronadjen";
        return nullptr;
    }
    if (!className.isEmpty() && !Object::passesClassTest(found, className)) {
        qCritical() << form->objectName() << ": " << found->objectName()
                    << qPrintable(QStringLiteral(" nije klase %1,").arg(className));
        return nullptr;
    }
    return found;
}
