#include "portinterface.h"

#include "core/object.h"

#include <QDebug>

PortInterface::PortInterface() = default;

PortInterface::~PortInterface() = default;

void PortInterface::connectPort(const QString &path)
{
    // The implementing QObject, not the interface part, sends and receives.
    auto *self = dynamic_cast<QObject *>(this);
    if (!self)
        return;
    QObject *peer = Object::findObject(path, QString());
    if (!peer) {
        qCritical() << self->objectName() + QStringLiteral(": ") + path + QStringLiteral(" nije pronadjen");
        return;
    }
    if (!qobject_cast<PortInterface *>(peer)) {
        qCritical() << self->objectName() + QStringLiteral(": ") + peer->objectName()
                           + QStringLiteral(" nije klase PortInterface,");
        return;
    }
    QObject::connect(self, SIGNAL(sent(QByteArray)), peer, SLOT(write(QByteArray)));
    QObject::connect(peer, SIGNAL(received(QByteArray)), self, SLOT(read(QByteArray)));
}
