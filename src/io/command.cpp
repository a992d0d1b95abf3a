#include "command.h"

namespace {
// States travel through queued connections to protocols and devices in other threads.
[[maybe_unused]] const int kStateType = qRegisterMetaType<Command::State>("Command::State");
} // namespace

Command::Command(QObject *parent)
    : QObject(parent)
{
}

Command::Command(const QByteArray &data, QObject *parent)
    : QObject(parent)
    , requestData(data)
{
}

QByteArray Command::request() const
{
    return requestHead + requestData;
}

QByteArray Command::response() const
{
    return responseHead + responseData;
}

// A slot connected directly to stateChanged may move the command on; `finished` is only
// announced when the command is still finished after that.
void Command::setState(Command::State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
    if (m_state == Finished)
        emit finished();
}

void Command::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(name);
}

void Command::clear()
{
    retries = 0;
    timeout = 0;
    requestHead.clear();
    requestData.clear();
    responseHead.clear();
    responseData.clear();
    setName(QString());
    setState(Init);
}
