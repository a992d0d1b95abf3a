#pragma once

#include "core/object.h"
#include "gui/jsonarraymodel.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

class Port;

/// The device side of the checkpoint dialogue, on a terminal that reads cards and takes a
/// picture per passage but decides nothing: it keeps the checkpoint's options (and the
/// last list in the settings under "checkpoint/options"), sends the user's choice, names
/// each card event for the camera and posts every event with its picture. A picture stays
/// in the working folder until the checkpoint confirms it, so events taken while the link
/// was down drain one per reply later.
///
/// Only pictures named like an event (seconds, "mifare", code, option, ".jpg") are ever
/// posted; a picture is deleted only when the checkpoint confirms a name this object
/// posted, or when it is a malformed name this object announced itself. Other files of
/// the folder are never touched. Created in code; lives in its thread.
class CheckpointSync : public Object
{
    Q_OBJECT
    Q_PROPERTY(JSONArrayModel *options READ options NOTIFY optionsChanged)
    Q_PROPERTY(int optionIndex READ optionIndex WRITE setOptionIndex NOTIFY optionIndexChanged)
    Q_PROPERTY(int optionId READ optionId WRITE setOptionId NOTIFY optionIdChanged)

public:
    explicit CheckpointSync(QObject *parent);

    JSONArrayModel *options() const { return m_options; }
    int optionIndex() const { return m_optionIndex; }
    int optionId() const { return m_optionId; }
    void setOptionIndex(int index);
    void setOptionId(int optionId);
    /// The link to the checkpoint; its `connected()` asks for the options.
    Port *port() const { return m_port; }
    /// True for a file name of the event form.
    static bool isEventName(const QString &fileName);

signals:
    void sent(QJsonObject message);
    void accessGranted();
    void accessDenied();
    void accessRequested(QString name);
    void optionsChanged();
    void optionIndexChanged(int optionIndex);
    void optionIdChanged(int optionId);

public slots:
    void loadOptions();
    void getOptions();
    void sendOption(int id);
    void onCardRequest(QString code);
    void captureEvent(QString path);
    void postEvent(QString path, bool offline = false);
    void syncNext();
    void read(QJsonObject reply);
    int idFromIndex();

private:
    void takeOptions(const QJsonArray &options);
    void confirm(const QJsonObject &access);

    JSONArrayModel *m_options = nullptr;
    Port *m_port = nullptr;
    int m_optionIndex = -1;
    int m_optionId = 0;
    bool m_checkpointHoldsOption = false;
    QSet<QString> m_posted;
    QSet<QString> m_announced;
    /// Pictures that could not be read: posted once without "image", kept on disk and not
    /// offered again while the program runs.
    QSet<QString> m_unreadable;
    /// The stored picture posted last and not confirmed yet.
    QString m_inFlight;
};
