#pragma once

#include <QObject>
#include <QString>

/// The connections the configuration made between its objects, kept so that an object can
/// ask where one of its signals goes (a printer, the port its bytes are written to). The
/// configuration records a connection once it holds; pointers are weak, so a wiring whose
/// objects are gone answers nothing.
namespace Wiring {
/// Records that `signal` of `from` (in the form `QObject::connect` takes it, "2sent(...)")
/// was connected to `to`, configured under the name `receiver`.
void record(QObject *from, const QString &signal, QObject *to, const QString &receiver);

/// The first object `emitter`'s signal `name` was wired to, and the name it was configured
/// under; null and empty when it was not wired.
struct Receiver
{
    QObject *object = nullptr;
    QString name;
};
Receiver receiverOf(const QObject *emitter, const QString &name);
} // namespace Wiring
