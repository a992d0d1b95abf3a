#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

/// Three settings of the installation, a display name, the WebSocket server's address and
/// a unique id, kept in "config.json" in the working directory. Owned by its creator; GUI
/// thread only.
class JsonConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    explicit JsonConfig(QObject *parent = nullptr);

    QString url() const { return m_url; }
    QString uuid() const { return m_uuid; }
    QString name() const { return m_name; }

    /// The host of the default server address, "ws://<host>:4483"; set per installation.
    static QString defaultServerHost;
    static QString defaultUrl();

public slots:
    void setUrl(QString url);
    void setUuid(QString uuid);
    void setName(QString name);

    /// The three settings, empty ones replaced by the host name, the default server address
    /// and the machine id (or a fresh UUID). The properties keep their own values.
    QJsonObject config();
    void saveConfig();
    /// Reads "config.json", writing one with the defaults first when there is none.
    void loadConfig();
    /// Ends the event loop with the code that asks for a restart.
    void restart();

signals:
    void urlChanged(QString url);
    void uuidChanged(QString uuid);
    void nameChanged(QString name);

private:
    QString m_url;
    QString m_uuid;
    QString m_name;
};
