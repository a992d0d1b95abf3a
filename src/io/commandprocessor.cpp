#include "commandprocessor.h"

#include "command.h"

#include <QDebug>

// An empty or repeated command is only reported: the device code that queued it may rely
// on it going out all the same.
void CommandProcessor::queue(Command *command, bool front)
{
    if (!command)
        return;
    if (command->request().isEmpty())
        qWarning() << "Komanda prazna";
    if (m_queue.contains(command))
        qWarning() << QStringLiteral("Komanda vec postoji u buffer-u ") + command->name();
    command->setState(Command::Queued);
    if (front)
        m_queue.prepend(command);
    else
        m_queue.append(command);
}

void CommandProcessor::requeue(bool front)
{
    if (!currentCommand)
        return;
    queue(currentCommand, front);
    currentCommand = nullptr;
}

void CommandProcessor::nextCommand()
{
    currentCommand = m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
}
