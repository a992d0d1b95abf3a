#pragma once

#include "core/object.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

class Access;
class Card;
class JSONSync;
class QSortFilterProxyModel;
class Stock;
class Subject;

/// One checkpoint: a gate, door or barrier lane with its reader. The card road
/// (`accessRequest`, wired from a reader's `cardIn`) asks the access centre and answers
/// with exactly one of `accessGranted()` / `accessDenied()`, which the configuration wires
/// to the barrier and the reader's feedback. The presence road (`grant`) records a passage
/// itself against the "presence" model with the repeat rule, the longest stay and place
/// counters (`Stock`). A `JSONSync` child (alias "JSONSync") carries a remote device's
/// messages. Lives on the GUI thread as long as the configuration.
class AccessPoint : public Object
{
    Q_OBJECT
    Q_PROPERTY(int checkpointId READ checkpointId WRITE setCheckpointId NOTIFY checkpointIdChanged)
    Q_PROPERTY(int enterAreaId READ enterAreaId WRITE setEnterAreaId NOTIFY enterAreaIdChanged)
    Q_PROPERTY(int leaveAreaId READ leaveAreaId WRITE setLeaveAreaId NOTIFY leaveAreaIdChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool repeatUsage READ getRepeatUsage WRITE setRepeatUsage NOTIFY repeatUsageChanged)
    Q_PROPERTY(QString enterLotId READ getEnterLotId WRITE setEnterLotId NOTIFY enterLotIdChanged)
    Q_PROPERTY(QString leaveLotId READ getLeaveLotId WRITE setLeaveLotId NOTIFY leaveLotIdChanged)
    Q_PROPERTY(int maxDuration READ maxDuration WRITE setMaxDuration NOTIFY maxDurationChanged)
    Q_PROPERTY(int retention READ retention WRITE setRetention NOTIFY retentionChanged)
    Q_PROPERTY(int optionId READ optionId WRITE setOptionId NOTIFY optionIdChanged)

public:
    Q_INVOKABLE explicit AccessPoint(QObject *parent);
    Q_INVOKABLE AccessPoint();

    /// The largest message taken from a remote device, terminal or centre, in bytes.
    static constexpr int DefaultMaxMessageSize = 10 * 1024 * 1024;

    int checkpointId() const { return m_checkpointId; }
    int enterAreaId() const { return m_enterAreaId; }
    int leaveAreaId() const { return m_leaveAreaId; }
    bool enabled() const { return m_enabled; }
    int maxDuration() const { return m_maxDuration; }
    int retention() const { return m_retention; }
    int optionId() const { return m_optionId; }
    void setOptionId(int optionId);
    JSONSync *jsonSync() const { return m_json; }
    /// The checkpoint's options (layer "ingress"); none until `checkpointId` is set.
    QSortFilterProxyModel *optionModel() const { return m_options; }
    /// The checkpoint in the form the centre reads as a request's "checkpoint".
    QJsonObject toJsonObject() const;

signals:
    void enterAreaIdChanged(int enterAreaId);
    void leaveAreaIdChanged(int leaveAreaId);
    void repeatUsageChanged(bool repeatUsage);
    void enterLotIdChanged(QString enterLotId);
    void leaveLotIdChanged(QString leaveLotId);
    void maxDurationChanged(int arg);
    void retentionChanged(int retention);
    void accessGranted();
    void accessDenied();
    void locationIdChanged(int locationId);
    void checkpointIdChanged(int checkpointId);
    void enabledChanged(bool enabled);
    void jsonResponse(QJsonObject response);
    void optionIdChanged(int optionId);

public slots:
    QString getEnterLotId() const { return m_enterLotId; }
    QString getLeaveLotId() const { return m_leaveLotId; }
    bool getRepeatUsage() const { return m_repeatUsage; }
    /// The card road: the centre decides; the record is valid until the event loop runs.
    Access *accessRequest(Card *card);
    /// The presence road for holder `s`.
    void grant(Subject *s);
    void deny(Subject *s);
    void setRepeatUsage(bool arg);
    void setEnterLotId(QString id);
    void setLeaveLotId(QString id);
    void setMaxDuration(int arg);
    void setEnterAreaId(int arg);
    void setLeaveAreaId(int arg);
    void setRetention(int retention);
    void setCheckpointId(int checkpointId);
    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    /// One message of the remote device.
    void jsonRequest(QJsonObject request);

private:
    /// A device's event with this checkpoint's ids, the entered area of its choice (or of
    /// the chosen option) and the card and holder known here.
    QJsonObject remoteEvent(QJsonObject event) const;
    /// Logs the decision as the card road does and emits its signal.
    void announce(const Access *record);
    /// Keeps the `Stock` at `path` as a counter; a path naming none is logged and changes
    /// nothing.
    bool takeStock(const QString &path, const char *which, QPointer<Stock> &counter, QString &counterPath);

    int m_checkpointId = 0;
    int m_enterAreaId = 0;
    int m_leaveAreaId = 0;
    bool m_enabled = true;
    bool m_repeatUsage = true;
    QString m_enterLotId = QStringLiteral("0");
    QString m_leaveLotId = QStringLiteral("0");
    int m_maxDuration = 0;
    int m_retention = 10000;
    int m_optionId = 0;
    JSONSync *m_json = nullptr;
    QSortFilterProxyModel *m_options = nullptr;
    QPointer<Stock> m_enterLot;
    QPointer<Stock> m_leaveLot;
};
