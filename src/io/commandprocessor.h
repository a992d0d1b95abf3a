#pragma once

#include <QList>

class Command;

/// The queue of a request/response device: commands waiting, head first, and the one the
/// owner's protocol works on. A plain class that a QObject inherits next to its other
/// bases, so the registry finds the owner by the class name "CommandProcessor". Holds
/// plain pointers and owns nothing; no lock: the owner guards it when two threads use it.
class CommandProcessor
{
public:
    int queueSize() const { return m_queue.size(); }
    /// Empties the queue; the commands keep their state and the current command stays.
    void clearQueue() { m_queue.clear(); }
    void queue(Command *command, bool front = false);
    /// Puts the current command back into the queue and forgets it.
    void requeue(bool front = false);
    /// The head of the queue becomes the current command (none when the queue is empty).
    void nextCommand();

    Command *currentCommand = nullptr;

protected:
    QList<Command *> m_queue;
};
