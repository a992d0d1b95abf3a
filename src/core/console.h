#pragma once

#include "object.h"

class QSocketNotifier;

/// Reads commands typed on standard input: echoes each line and, on "quit" or at the end of
/// input, says goodbye and emits `quit()` (once). Lives on the thread of its notifier.
class Console : public Object
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit Console(QObject *parent = nullptr);

    /// Reads from `input`/`output` instead of the process's standard streams (tests).
    void setStreams(FILE *input, FILE *output);

signals:
    void quit();

public slots:
    void readCommand();

private:
    void sayGoodbye();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
    FILE *m_in = stdin;
    FILE *m_out = stdout;
};

/// Copies files out of the built-in resources into the working directory.
class ResourceBrowser : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ResourceBrowser(QObject *parent = nullptr);

    /// Copies ":" + dir + name to the working directory + dir + name unless that exists.
    static void requireFile(QString dir, QString name);

public slots:
    void extractAll();
};

/// A device reached through some other program or peer: sends bytes out, takes bytes in.
class RemoteDevice : public Object
{
    Q_OBJECT

public:
    explicit RemoteDevice(QObject *parent = nullptr);

signals:
    void send(QByteArray data);

public slots:
    virtual void receive(QByteArray data) = 0;
    virtual void rollCall() { }

protected:
    int m_address = 0;
};
