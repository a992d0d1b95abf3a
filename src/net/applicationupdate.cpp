// The application update of the Updater: asking the update service what is new for this
// installation and applying the files, SQL and calls it lists.
#include "updater.h"

#include "core/job.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "gui/modaldialog.h"
#include "net/updatesignature.h"
#include "web/webreader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kDownloadFolder = QStringLiteral("download");
const QString kBackupFolder = QStringLiteral("backup");

// A two-button question kept on top of other windows; true when `accept` was clicked.
// Escape and closing the window count as the other button.
bool ask(const QString &title, const QString &text, const QString &rejectText, const QString &rejectIcon,
         const QString &acceptText, const QString &acceptIcon)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    auto button = [&box](const QString &label, const QString &icon, QMessageBox::ButtonRole role) {
        auto *b = new QToolButton(&box);
        b->setText(label);
        b->setIcon(QIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        box.addButton(b, role);
        return b;
    };
    QToolButton *reject = button(rejectText, rejectIcon, QMessageBox::RejectRole);
    QToolButton *accept = button(acceptText, acceptIcon, QMessageBox::AcceptRole);
    box.setEscapeButton(reject);
    box.raise();
    ModalDialog::exec(&box);
    return box.clickedButton() == accept;
}

// Tells the user why nothing was applied; one button.
void tell(const QString &text)
{
    if (!Baza::canShowDialogs())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ažuriranje odbijeno"), text, QMessageBox::Ok);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.raise();
    ModalDialog::exec(&box);
}

// The hex digest a "file" item must carry, lower case; empty when it carries none.
QString expectedDigest(const QJsonObject &item)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString digest = item.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    return hex.match(digest).hasMatch() ? digest : QString();
}

QString fileDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Whether the reply changes the installation: files or SQL. Calls alone change nothing a
// replay could take back.
bool installs(const QJsonArray &items)
{
    return std::any_of(items.begin(), items.end(), [](const QJsonValue &item) {
        const QString type = item.toObject().value(QStringLiteral("type")).toString();
        return type == QLatin1String("file") || type == QLatin1String("query");
    });
}

bool makeFolder(const QString &folder, const QString &owner, const char *message)
{
    if (QDir(folder).exists())
        return true;
    qInfo() << owner << message;
    return QDir().mkpath(folder);
}
} // namespace

void Updater::update()
{
    if (m_updating) {
        qWarning() << objectName() << "Azuriranje aplikacije je vec u toku";
        return;
    }
    m_updating = true;
    loadMigrations();
    m_icon.clock();
    Job *job = new Job(QStringLiteral("Application update"));
    job->setTotal(1);
    auto end = [&](int failures, const QString &error = QString()) {
        if (!error.isNull())
            job->setLastError(error);
        job->setErrorCount(failures);
        if (failures == 0)
            m_icon.success();
        else
            m_icon.error();
        job->finish();
        job->release();
        m_updating = false;
    };

    // The reply runs SQL and calls objects: over a connection anyone on the way can
    // rewrite, it is not even asked for.
    if (!trustedSource(QUrl(m_url, QUrl::TolerantMode))) {
        qCritical() << objectName() << "Servis za azuriranje nije na zasticenoj (https) adresi, azuriranje se ne izvrsava"
                    << m_url;
        const QString text = QStringLiteral("Ažuriranje nije izvršeno: veza sa servisom za ažuriranje nije zaštićena "
                                            "(adresa nije https).\r\nObratite se podršci.");
        tell(text);
        end(1, text);
        return;
    }
    WebReader reader;
    const QByteArray report = QJsonDocument(jsonObjectInit()).toJson();
    QNetworkReply *reply = reader.postSync(m_url, QByteArray("data=") + report);
    const QByteArray body = reply->readAll();
    const QString refusal = replyRefusal(reply, body);
    reply->deleteLater();
    qDebug() << objectName() << "Update json" << PeerExcerpt::of(body);
    m_icon.busy();
    if (!refusal.isEmpty()) {
        tell(refusal);
        end(1, refusal);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCritical() << objectName() << "json error" << parseError.errorString();
        end(1, parseError.errorString());
        return;
    }
    if (!document.isObject()) {
        const QString error = QStringLiteral(" Error parsing json object");
        qDebug() << objectName() << error << PeerExcerpt::of(body);
        end(1, error);
        return;
    }
    makeFolder(kDownloadFolder, objectName(), "creating download folder");

    const QJsonObject answer = document.object();
    const QString stale = staleRefusal(answer);
    if (!stale.isEmpty()) {
        tell(stale);
        end(1, stale);
        return;
    }
    const QJsonArray items = answer.value(QStringLiteral("update")).toArray();
    if (items.isEmpty()) {
        qInfo() << objectName() << "Verzija aplikacije je ažurna";
        end(0);
        return;
    }
    const QString replyVersion = answer.value(QStringLiteral("version")).toString();
    const QString older = installs(items) ? olderRefusal(replyVersion) : QString();
    if (!older.isEmpty()) {
        tell(older);
        end(1, older);
        return;
    }
    qDebug() << objectName() << PeerExcerpt::of(body);
    // Nothing is applied without the user, and without a screen nobody can agree.
    const bool agreed = Baza::canShowDialogs()
                        && ask(QStringLiteral("Ažuriranje aplikacije "),
                               QStringLiteral("\r\nPostoji nova verzija aplikacije\r\nda li želite da izvršite ažuriranje?"),
                               QStringLiteral("Odustani"), QStringLiteral("://RES/Cancel.png"),
                               QStringLiteral("Ažuriraj"), QStringLiteral("://RES/Apply.png"));
    if (!agreed) {
        qWarning() << objectName() << "Korisnik odbio ažuriranje aplikacije";
        end(0);
        return;
    }

    Job *files = new Job(QStringLiteral("Downloading updates..."));
    files->setTotal(items.size());
    QMap<QString, QString> downloaded;
    const int failures = applyUpdateItems(items, replyVersion, downloaded);

    files->setName(QStringLiteral("Backup files..."));
    files->setCompleted(0);
    files->setTotal(items.size());
    makeFolder(kBackupFolder, objectName(), "creating backup folder");
    files->setName(QStringLiteral("Copy new files..."));
    const int installFailures = installFiles(downloaded, files);
    files->finish();
    files->release();
    qDebug() << objectName() << "Update completed";
    // Recorded only when all went in: a run that failed in part may be taken again.
    if (failures + installFailures == 0 && installs(items))
        recordInstalled(replyVersion);

    if (Baza::canShowDialogs()
        && ask(QStringLiteral("Restart "),
               QStringLiteral("\r\nAplikacija je ažururana \r\npotrebno je ponovo pokrenuti aplikaciju"),
               QStringLiteral("Restartuj kasnije"), QStringLiteral("://RES/Cancel.png"),
               QStringLiteral("Restartuj sada "), QStringLiteral("://RES/revert.png")))
        QCoreApplication::exit(0);
    end(failures + installFailures);
}

int Updater::applyUpdateItems(const QJsonArray &items, const QString &replyVersion, QMap<QString, QString> &files)
{
    int failures = 0;
    const QUrl base(m_url, QUrl::TolerantMode);
    const QString downloads = QDir(kDownloadFolder).absolutePath();
    WebReader reader;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("file")) {
            const QString file = item.value(QStringLiteral("file")).toString();
            const QString address =
                base.resolved(QUrl(item.value(QStringLiteral("url")).toString(), QUrl::TolerantMode)).toString();
            const QString target = QDir::cleanPath(downloads + QLatin1Char('/') + file);
            // The service names files relative to the working directory; one that would
            // land outside it (an absolute path, "..") is not taken.
            if (file.isEmpty() || QDir::isAbsolutePath(file) || !target.startsWith(downloads + QLatin1Char('/'))) {
                ++failures;
                qWarning() << objectName() << "Nedozvoljena putanja fajla " << file;
                continue;
            }
            // Files become program code: only over a checked connection and only with the
            // digest the service vouches for are they taken.
            if (!trustedSource(QUrl(address))) {
                ++failures;
                qWarning() << objectName() << "Fajl se ne preuzima preko nezasticene veze " << address;
                continue;
            }
            const QString digest = expectedDigest(item);
            if (digest.isEmpty()) {
                ++failures;
                qWarning() << objectName() << "Fajl bez sha256 kontrolnog zbira se ne prihvata " << file;
                continue;
            }
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (QFile::exists(target)) {
                qWarning() << objectName() << "Brišem zaostali fajl kod prethodnog ažuriranja " << target;
                QFile::remove(target);
            }
            m_icon.clock();
            if (!reader.download(address, target)) {
                ++failures;
                qWarning() << objectName() << "error downloading " << address;
            } else if (fileDigest(target) != digest) {
                ++failures;
                qWarning() << objectName() << "sha256 kontrolni zbir se ne slaze, fajl se odbacuje " << file;
                QFile::remove(target);
            } else {
                if (item.contains(QStringLiteral("executable"))) {
                    qDebug() << objectName() << "add execute permissions" << target;
                    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeGroup
                                                      | QFile::ExeOther);
                }
                files.insert(file, target);
            }
            m_icon.busy();
        } else if (type == QLatin1String("query")) {
            const QString version = item.contains(QStringLiteral("version"))
                                        ? item.value(QStringLiteral("version")).toString()
                                        : replyVersion;
            const QString sql = item.value(QStringLiteral("sql")).toString();
            // Recorded under "", such an item would mark every later version-less one as
            // applied, and they would be skipped.
            if (version.isEmpty()) {
                ++failures;
                qWarning() << objectName() << "Upit bez verzije se ne izvrsava " << sql;
                continue;
            }
            if (!patchDatabase(version, sql, item.value(QStringLiteral("delimiter")).toString())) {
                ++failures;
                qWarning() << objectName() << "Greska izvrsavanja upita " << sql;
            }
        } else if (type == QLatin1String("exec")) {
            Object::invoke(item.value(QStringLiteral("object")).toString(), item.value(QStringLiteral("method")).toString());
        } else {
            ++failures;
            qWarning() << objectName() << "Nepoznat update tip " << item;
        }
    }
    return failures;
}

bool Updater::trustedSource(const QUrl &address) const
{
    if (address.scheme() == QLatin1String("https"))
        return true;
    if (!m_allowLoopbackHttp || address.scheme() != QLatin1String("http"))
        return false;
    const QString host = address.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QString Updater::replyRefusal(const QNetworkReply *reply, const QByteArray &body) const
{
    // A reply that never came is the parser's to report, as without a key.
    if (m_updatePublicKey.isEmpty() || body.isEmpty())
        return QString();
    const QString refused = QStringLiteral("Ažuriranje nije izvršeno: odgovor servisa za ažuriranje nije potpisan "
                                           "ključem ove instalacije.\r\nObratite se podršci.");
    const QByteArray pem = m_updatePublicKey.toUtf8();
    const QString keyError = UpdateSignature::keyError(pem);
    if (!keyError.isEmpty()) {
        qCritical() << objectName() << "updatePublicKey" << keyError << ", odgovor servisa za azuriranje se ne primjenjuje";
        return refused;
    }
    const QByteArray signature = reply->rawHeader("X-Update-Signature");
    if (signature.isEmpty()) {
        qCritical() << objectName() << "Odgovor servisa za azuriranje nema zaglavlje X-Update-Signature, odbijen";
        return refused;
    }
    if (!UpdateSignature::verifies(pem, body, signature)) {
        qCritical() << objectName() << "Potpis X-Update-Signature odgovora servisa za azuriranje nije ispravan, odbijen";
        return refused;
    }
    return QString();
}

// A signed reply says until when it holds, so a signed reply caught once cannot be sent
// back later (a replay of an old one that put an older program back in place).
QString Updater::staleRefusal(const QJsonObject &answer) const
{
    if (m_updatePublicKey.isEmpty())
        return QString();
    const QString text = answer.value(QStringLiteral("expires")).toString();
    const QDateTime expires = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A moment without its zone would be read in the till's own.
    if (!expires.isValid() || expires.timeSpec() == Qt::LocalTime) {
        qCritical() << objectName() << "Potpisani odgovor servisa za azuriranje nema ispravno vrijeme isteka (expires)"
                    << text << ", odbijen";
    } else if (expires.toMSecsSinceEpoch() <= SystemClock::currentMSecsSinceEpoch()) {
        qCritical() << objectName() << "Potpisani odgovor servisa za azuriranje je istekao" << text << ", odbijen";
    } else {
        return QString();
    }
    return QStringLiteral(
        "Ažuriranje nije izvršeno: odgovor servisa za ažuriranje je istekao.\r\nObratite se podršci.");
}

QString Updater::olderRefusal(const QString &replyVersion) const
{
    static const QRegularExpression form(QStringLiteral("^\\d{14}$"));
    const QString installed = lastInstalled();
    const QString floor = installed > m_appVersion ? installed : m_appVersion;
    // Versions are compared as text, which only holds for the one fixed form.
    if (form.match(replyVersion).hasMatch() && replyVersion > floor)
        return QString();
    qCritical() << objectName() << "Odgovor servisa za azuriranje nije noviji od instalirane verzije" << floor
                << ": verzija" << replyVersion << ", odbijen";
    return QStringLiteral("Ažuriranje nije izvršeno: ponuđena verzija nije novija od instalirane.\r\n"
                          "Obratite se podršci.");
}

// Each installation keeps its own record, so tills on one database install an update each:
// the one the service knows it by, or the machine's.
QString Updater::installedKeyPrefix() const
{
    const QString installation = m_uuid.isEmpty() ? QString::fromLatin1(QSysInfo::machineUniqueId()) : m_uuid;
    return installedPrefix + installation + QLatin1Char(':');
}

QString Updater::lastInstalled() const
{
    const QString prefix = installedKeyPrefix();
    SqlQuery query(Baza::instance()->threadConnection());
    // A range over the key, so the look-up uses the table's index.
    query.prepare(QStringLiteral("SELECT MAX(version) FROM migration WHERE version >= ? AND version < ?"));
    query.addBindValue(prefix);
    query.addBindValue(prefix.chopped(1) + QLatin1Char(';'));
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString().mid(prefix.size());
}

void Updater::recordInstalled(const QString &version)
{
    insertMigrationRow(installedKeyPrefix() + version);
}

int Updater::installFiles(const QMap<QString, QString> &files, Job *job)
{
    int failures = 0;
    const QString backups = QDir(kBackupFolder).absolutePath();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString &file = it.key();
        qDebug() << objectName() << " upgrading" << file;
        const QString folder = QFileInfo(file).path();
        if (file.contains(QLatin1Char('/')))
            QDir().mkpath(folder);
        const QString backup = backups + QLatin1Char('/')
                               + SystemClock::now().toString(QStringLiteral("yyMMddHHmmss.")) + file;
        QDir().mkpath(QFileInfo(backup).absolutePath());
        const bool existed = QFile::exists(file);
        const bool backedUp = QFile::rename(file, backup);
        if (!backedUp)
            qWarning() << objectName() << "ERROR backing up file" << file;
        if (existed && !backedUp) {
            // The installed file is still in place: it stays, the new one waits.
            ++failures;
        } else if (!QFile::rename(it.value(), file)) {
            ++failures;
            qWarning() << objectName() << "ERROR upgrading file" << file;
            // The installed file is never left missing: the backup goes back.
            if (backedUp && !QFile::rename(backup, file))
                qCritical() << objectName() << "Fajl nije vracen iz rezervne kopije" << file << backup;
        }
        job->nextTask();
    }
    return failures;
}
