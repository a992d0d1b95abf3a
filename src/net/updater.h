#pragma once

#include "core/object.h"
#include "gui/activeicon.h"
#include "gui/toolbarinterface.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>

/// The installation's face to the update service and the keeper of its database version.
/// It builds the device report that every request to the back-office servers carries,
/// offers a tool bar whose action starts the application update, and, when it is made,
/// brings the database to `targetDbVersion` by applying the built-in migrations that
/// table `migration` does not list yet. One per process (`one`), normally made by the
/// configuration loader at "/updater" in the GUI thread; `instance()` makes one on demand.
/// The migration map is shared by every thread that calls in, under `m_lock`; the rest
/// belongs to the thread that made the updater.
class Updater : public Object, public ToolBarInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString dbVersion READ dbVersion WRITE setDbVersion NOTIFY dbVersionChanged)
    Q_PROPERTY(QString appVersion READ appVersion WRITE setAppVersion NOTIFY appVersionChanged)
    Q_PROPERTY(QString scenario READ scenario WRITE setScenario NOTIFY scenarioChanged)
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    /// The update service's replies and the files they name are taken over HTTPS only; set,
    /// plain HTTP from a loopback address is taken too (a test service on this machine).
    Q_PROPERTY(bool allowLoopbackHttp READ allowLoopbackHttp WRITE setAllowLoopbackHttp NOTIFY allowLoopbackHttpChanged)
    /// The update service's RSA public key as PEM. Set, a reply is applied only when its
    /// header "X-Update-Signature" verifies over the reply's body and its "expires" moment
    /// (UTC) is still ahead; empty, replies are taken on the strength of the HTTPS
    /// connection alone. Signed or not, a reply that installs files or runs SQL is taken only
    /// when its "version" is newer than `appVersion` and than the last one this installation
    /// installed (kept in table `migration`).
    Q_PROPERTY(QString updatePublicKey READ updatePublicKey WRITE setUpdatePublicKey NOTIFY updatePublicKeyChanged)

public:
    Q_INVOKABLE explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    static Updater *instance();
    static bool hasInstance();

    QToolBar *newToolBar() override;
    /// Shows the progress of an update; the tool bar's action follows it.
    ActiveIcon &statusIcon() { return m_icon; }

    QString url() const { return m_url; }
    QString scenario() const { return m_scenario; }
    QString uuid() const { return m_uuid; }
    QString appVersion() const { return m_appVersion; }
    bool allowLoopbackHttp() const { return m_allowLoopbackHttp; }
    QString updatePublicKey() const { return m_updatePublicKey; }
    /// "0" while no version is known, else the greatest applied version.
    QString dbVersion() const;
    /// The greater of `appVersion` and `dbVersion`.
    QString version() const;
    /// When a newer program has migrated the database (a version past `targetDbVersion`),
    /// the words that tell the shop so; empty otherwise.
    QString newerDatabase() const;

    /// Called once the configuration strings of `object` have moved into `object_property`
    /// and the column is about to go, so the configuration loader stops applying them. The
    /// application sets it before the configuration is loaded; this module cannot reach the
    /// loader itself.
    static void setConfigMovedHandler(std::function<void()> handler);

    static Updater *one;
    static QString targetDbVersion;
    static const QString defaultUrl;

signals:
    void urlChanged(QString url);
    void versionChanged(QString version);
    void scenarioChanged(QString scenario);
    void uuidChanged(QString uuid);
    void dbVersionChanged(QString dbVersion);
    void appVersionChanged(QString appVersion);
    void allowLoopbackHttpChanged(bool allow);
    void updatePublicKeyChanged(QString key);

public slots:
    /// Asks the update service for new files, SQL and calls and applies them, after the
    /// user agreed; offers a restart when files were replaced. Blocks in local event
    /// loops while it waits; a call while one runs is refused.
    void update();
    void setUrl(QString url);
    void setScenario(QString scenario);
    QJsonObject jsonObjectInit();
    void setUuid(QString uuid);
    void updateDbVersion();
    bool isApplied(QString version);
    void loadMigrations();
    void setAppVersion(QString appVersion);
    void setAllowLoopbackHttp(bool allow);
    void setUpdatePublicKey(QString key);
    /// Applies one version unless it is applied already: `sql`, or when empty the driver's
    /// patch resource. Recorded only when every statement ran cleanly.
    bool patchDatabase(QString v, QString sql = QString(), QString delimiter = QStringLiteral(";"));
    void setDbVersion(QString v);
    void resetDbVersion();
    void migrateStore(int oldId, int newId);

private:
    /// The key of the installed application updates in table `migration`, before the
    /// installation and the version; never a database version.
    static const QString installedPrefix;

    bool hasVersion(const QString &version) const;
    bool runScript(const QString &version, const QString &script, const QString &delimiter);
    QString patchResource(const QString &version);
    void deleteOldReports();
    void deleteReports();
    void moveObjectConfig();
    // The application update, step by step.
    int applyUpdateItems(const QJsonArray &items, const QString &replyVersion, QMap<QString, QString> &files);
    /// Moves the downloaded files into place; the number that could not be installed.
    int installFiles(const QMap<QString, QString> &files, class Job *job);
    bool trustedSource(const QUrl &address) const;
    /// Empty when the service's reply may be applied, else why not, in the user's words.
    QString replyRefusal(const class QNetworkReply *reply, const QByteArray &body) const;
    /// Empty unless a signed reply is past its "expires" moment or gives none.
    QString staleRefusal(const QJsonObject &answer) const;
    /// Empty when `replyVersion` is newer than what runs and what was installed last.
    QString olderRefusal(const QString &replyVersion) const;
    QString installedKeyPrefix() const;
    /// The version of the last update this installation installed; empty when none.
    QString lastInstalled() const;
    void recordInstalled(const QString &version);
    void insertMigrationRow(const QString &version);

    QString m_url;
    ActiveIcon m_icon;
    QString m_scenario;
    QString m_uuid;
    QString m_appVersion;
    QMap<QString, qint64> m_migrations;
    mutable QMutex m_lock;
    bool m_newerReported = false; // the newer-database warning is given once a run
    bool m_updating = false;
    bool m_allowLoopbackHttp = false;
    QString m_updatePublicKey;
};
