#pragma once

#include "core/object.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

class QTimer;

/// Stands in for a device that is not attached: loads a traffic transcript (lines of a time
/// of day, an arrow and hexadecimal bytes, as the port monitor shows them), hears what the
/// application writes to the port at `port`, and when a write equals the next recorded
/// request plays the recorded answers back as the port's `received`, with their recorded
/// delays or at once. Lives in the GUI thread, driven by its own timer.
class DeviceImitator : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString logFile READ logFile WRITE setLogFile NOTIFY logFileChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString lastLine READ lastLine WRITE setLastLine NOTIFY lastLineChanged)
    Q_PROPERTY(QString nextLine READ nextLine NOTIFY nextLineChanged)
    Q_PROPERTY(bool delayResponse READ delayResponse WRITE setDelayResponse NOTIFY delayResponseChanged)

public:
    Q_INVOKABLE explicit DeviceImitator(QObject *parent = nullptr);

    QString logFile() const { return m_logFile; }
    QString port() const { return m_port; }
    QString lastLine() const { return m_lastLine; }
    QString nextLine() const;
    bool delayResponse() const { return m_delayResponse; }

signals:
    void received(const QByteArray &data);
    void logFileChanged(QString logFile);
    void portChanged(QString port);
    void lastLineChanged(QString lastLine);
    void nextLineChanged(QString nextLine);
    void delayResponseChanged(bool delayResponse);

public slots:
    void write(const QByteArray &data);
    void setLogFile(QString logFile);
    void setPort(QString port);
    void processQueue();
    void setLastLine(QString lastLine);
    void setDelayResponse(bool delayResponse);
    void repeatLastResponse();

private:
    struct Entry
    {
        QString line;
        QDateTime time;
        QByteArray bytes;
        bool request;
    };
    struct Response
    {
        QDateTime due;
        QByteArray bytes;
    };

    void loadFile();
    static bool parseLine(const QByteArray &raw, Entry *entry);

    QString m_logFile;
    QString m_port;
    QString m_lastLine;
    bool m_delayResponse = false;
    QList<Entry> m_entries;
    QList<Response> m_queue;
    Response m_lastResponse;
    QTimer *m_timer = nullptr;
};
