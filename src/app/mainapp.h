#pragma once

#include "core/object.h"
#include "trade/users/korisnik.h"

/// The application object, registered at "/": registers every creatable class, opens the
/// database, builds the configured system (running the first-run installer when nothing is
/// configured) and afterwards answers configuration rows (`callMethod`, `makeConnection`,
/// the clipboard) and later starts of the program. When start-up cannot go on it carries
/// the reason in its dynamic property "error"; a fault it goes on with (the log cannot be
/// written, the database is a newer program's) is in "notice", for the start to show. Main
/// thread.
class MainApp : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString clipboardText READ getClipboardText WRITE setClipboardText NOTIFY clipboardTextChanged)
    /// The program `testAudio` plays its sound with.
    Q_PROPERTY(QString audioPlayer MEMBER m_audioPlayer)

public:
    Q_INVOKABLE explicit MainApp(QObject *parent);
    Q_INVOKABLE MainApp();

    static MainApp *instance();
    static MainApp *one;

    QString getClipboardText() const;

    /// Runs the first-run installer; returns true when it finished and seeded the database.
    /// Start-up calls it when nothing is configured. Tests replace it.
    using InstallerRunner = bool (*)();
    static void setInstallerRunner(InstallerRunner runner);

    /// Why the SQLite database file `path` cannot be used, or empty when it can (or does
    /// not exist yet, in a folder that does): the folder is missing, the file is no SQLite
    /// database, or it is cut short. Reads the file only, never writes it.
    static QString sqliteFileProblem(const QString &path);

    /// The checksum `salji` keeps of the tilde frame fed to it.
    static uchar sumatx;

    /// The logged-in user; the main window logs users in and out through it.
    Korisnik korisnik;

signals:
    void applicationStarted();
    void userChanged();
    void objectsLoaded();
    void connectionsEstablished();
    void clipboardTextChanged(QString text);

public slots:
    void setClipboardText(QString text);
    void callMethod(QString path, QString call);
    void makeConnection(QString sender, QString signal, QString receiver, QString slot);
    void registerObjects();
    void serverCommand(QByteArray command);
    void init();
    void salji(uchar ch);

public:
    /// Plays the test sound through `audioPlayer`; returns at once, the player runs until
    /// it ends or its time-out.
    void testAudio();

private:
    /// For SQLite: that the file can be written and is whole (`DatabaseHealth`); otherwise
    /// sets the start-up error and returns false. The size above which the whole-file check
    /// is skipped is the application property `quickCheckMaxSize` (`--property`).
    bool checkSqliteAtStart();
    void collectStartupNotice();

    QString m_audioPlayer = QStringLiteral("aplay");
};
