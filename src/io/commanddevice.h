#pragma once

#include "core/object.h"

#include <QPointer>

class Command;
class CommandProcessor;

/// A configurable device that owns one `Command` and sends it through the queue of the
/// object named by `processor` (a protocol layer or driver answering to "CommandProcessor").
/// Subclasses (card readers) fill the command and call `sendCommand`; the command is reused
/// for every exchange. Lives in the thread of the queue's owner.
class CommandDevice : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString processor READ processor WRITE setProcessor NOTIFY processorChanged)

public:
    explicit CommandDevice(QObject *parent = nullptr);

    QString processor() const { return m_processor; }
    Command *command() const { return m_command; }

signals:
    void processorChanged(const QString &processor);

public slots:
    void setProcessor(const QString &path);
    void sendCommand();

protected:
    Command *m_command = nullptr;

private:
    CommandProcessor *processorQueue() const;

    QString m_processor;
    QPointer<QObject> m_processorObject;
};
