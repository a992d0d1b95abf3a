#include "commanddevice.h"

#include "command.h"
#include "commandprocessor.h"

#include <QDebug>

namespace {
const char kProcessorClass[] = "CommandProcessor";
}

CommandDevice::CommandDevice(QObject *parent)
    : Object(parent)
    , m_command(new Command(this))
{
}

// A path that finds nothing keeps the queue found earlier; the lookup logs its own warning.
void CommandDevice::setProcessor(const QString &path)
{
    if (m_processor == path)
        return;
    m_processor = path;
    emit processorChanged(path);
    if (QObject *found = Object::findObject(path, QString::fromLatin1(kProcessorClass)))
        m_processorObject = found;
}

CommandProcessor *CommandDevice::processorQueue() const
{
    // The queue's owner is held by a guarded pointer: a deleted owner leaves no queue.
    if (!m_processorObject)
        return nullptr;
    return static_cast<CommandProcessor *>(m_processorObject->qt_metacast(kProcessorClass));
}

void CommandDevice::sendCommand()
{
    CommandProcessor *queue = processorQueue();
    if (!queue) {
        qCritical() << objectName() << "Nije dodijeljen procesor za komande, ne moze se poslati";
        return;
    }
    queue->queue(m_command, false);
}
