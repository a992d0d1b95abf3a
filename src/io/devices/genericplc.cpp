/*
 * Cuts incoming chunks into messages at lower-case letters and stores the characters after 'u' or
 * 'i' as the input or output states. Setting the model fills the same two strings with '?', and
 * the setters announce a string only when it differs from the stored one.
 */
#include "io/devices/genericplc.h"

namespace {
bool startsMessage(char c)
{
    return c >= 'a' && c <= 'z';
}

// "8" gives eight '?'; a zero, negative or non-numeric count gives an empty string.
QString unknownChannels(const QString &count)
{
    bool ok = false;
    const int n = count.toInt(&ok);
    return ok && n > 0 ? QString(n, QLatin1Char('?')) : QString();
}
} // namespace

GenericPLC::GenericPLC(QObject *parent)
    : QObject(parent)
{
}

void GenericPLC::read(const QByteArray &data)
{
    QByteArray message;
    for (int i = 0; i < data.size(); ++i) {
        // Without i > 0 a leading letter would first close an empty message. "u01i1" becomes "u01"
        // and "i1".
        if (i > 0 && startsMessage(data.at(i))) {
            processData(message);
            message.clear();
        }
        message.append(data.at(i));
    }
    if (!message.isEmpty())
        processData(message);
    emit received(data);
}

void GenericPLC::write(const QByteArray &data)
{
    emit sent(data);
}

void GenericPLC::processData(const QByteArray &message)
{
    if (message.isEmpty())
        return;
    QByteArray states = message.mid(1);
    // The states end at the first NUL, so bytes after it are not taken for channels.
    const int nul = states.indexOf('\0');
    if (nul >= 0)
        states.truncate(nul);
    if (message.at(0) == 'u')
        setDigitalInput(QString::fromLatin1(states));
    else if (message.at(0) == 'i')
        setDigitalOutput(QString::fromLatin1(states));
}

void GenericPLC::setModel(QString model)
{
    if (m_model == model)
        return;
    m_model = model;
    const QStringList counts = model.split(QLatin1Char(':'));
    // split returns at least one element even for an empty model, so at(0) is valid.
    setDigitalInput(unknownChannels(counts.at(0)));
    if (counts.size() > 1)
        setDigitalOutput(unknownChannels(counts.at(1)));
    emit modelChanged(model);
}

void GenericPLC::setDigitalInput(QString digitalInput)
{
    if (m_digitalInput == digitalInput)
        return;
    m_digitalInput = digitalInput;
    emit digitalInputChanged(digitalInput);
}

void GenericPLC::setDigitalOutput(QString digitalOutput)
{
    if (m_digitalOutput == digitalOutput)
        return;
    m_digitalOutput = digitalOutput;
    emit digitalOutputChanged(digitalOutput);
}
