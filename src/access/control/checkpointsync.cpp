#include "access/control/checkpointsync.h"

#include "core/systemclock.h"
#include "gui/jsonarraymodel.h"
#include "io/port.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

namespace {
const QString kSettingsKey = QStringLiteral("checkpoint/options");
}

CheckpointSync::CheckpointSync(QObject *parent)
    : Object(parent)
    , m_options(new JSONArrayModel(this))
    , m_port(new Port(this))
{
    is(QStringLiteral("Port"), m_port);
    connect(m_port, &Port::connected, this, &CheckpointSync::getOptions);
}

bool CheckpointSync::isEventName(const QString &fileName)
{
    static const QRegularExpression form(QStringLiteral("^\\d+\\.mifare\\.[^./\\\\]+\\.-?\\d+\\.jpg$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return form.match(fileName).hasMatch();
}

void CheckpointSync::setOptionId(int optionId)
{
    if (optionId == m_optionId)
        return;
    m_optionId = optionId;
    emit optionIdChanged(optionId);
}

void CheckpointSync::setOptionIndex(int index)
{
    if (index == m_optionIndex)
        return;
    qDebug() << objectName() << "selected option row" << index;
    if (index < 0 || index >= m_options->rowCount()) {
        qWarning() << objectName() << "Greska izbora opcija citaca";
        index = -1;
    } else {
        const QModelIndex row = m_options->index(index, 0);
        qDebug() << objectName() << "Korisnik odabrao id " << row.data(JSONArrayModel::IdRole)
                 << row.data(JSONArrayModel::NameRole);
    }
    m_optionIndex = index;
    emit optionIndexChanged(index);
    if (m_checkpointHoldsOption)
        sendOption(idFromIndex());
    else
        setOptionId(idFromIndex());
}

int CheckpointSync::idFromIndex()
{
    if (m_optionIndex < 0 || m_optionIndex >= m_options->rowCount())
        return 0;
    return m_options->index(m_optionIndex, 0).data(JSONArrayModel::IdRole).toInt();
}

void CheckpointSync::loadOptions()
{
    const QByteArray text = QSettings().value(kSettingsKey, QStringLiteral("[]")).toByteArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << objectName() << "JsonParseError " << error.errorString();
        return;
    }
    m_options->setJsonData(document.array());
    emit optionsChanged();
    if (m_options->rowCount() > 0)
        setOptionIndex(0);
}

void CheckpointSync::getOptions()
{
    qDebug() << objectName() << "Get options";
    // A new link: a stored picture posted on the old one gets posted again.
    m_inFlight.clear();
    emit sent(QJsonObject { { QStringLiteral("options"), true }, { QStringLiteral("option"), 0 } });
}

void CheckpointSync::sendOption(int id)
{
    qDebug() << objectName() << "Send option";
    emit sent(QJsonObject { { QStringLiteral("option"), id } });
}

void CheckpointSync::onCardRequest(QString code)
{
    const QString name = QStringLiteral("%1.mifare.%2.%3")
                             .arg(SystemClock::currentSecsSinceEpoch())
                             .arg(code)
                             .arg(m_optionId);
    m_announced.insert(name + QStringLiteral(".jpg"));
    qDebug() << objectName() << "Event code " << name;
    emit accessRequested(name);
}

void CheckpointSync::captureEvent(QString path)
{
    postEvent(path, false);
}

void CheckpointSync::postEvent(QString path, bool offline)
{
    const QString fileName = QFileInfo(path).fileName();
    if (!isEventName(fileName)) {
        // Only a picture of a name this terminal announced is ours to remove.
        if (!m_announced.remove(fileName)) {
            qWarning() << objectName() << " fajl nije dogadjaj, ostavljen " << path;
            return;
        }
        if (QFile::remove(path))
            qWarning() << objectName() << " fajl nije dogadjaj, obrisan " << path;
        else
            qCritical() << objectName() << " fajl nije dogadjaj, i greska brisanja " << path;
        return;
    }
    m_announced.remove(fileName);
    const QStringList parts = fileName.split(QLatin1Char('.'));
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray image = readable ? file.readAll() : QByteArray();
    if (!readable) {
        qCritical() << objectName() << "Slika dogadjaja nije citljiva, salje se bez slike i ostaje na disku:" << path
                    << file.errorString();
        m_unreadable.insert(path);
    }
    const qint64 seconds = parts.at(0).toLongLong();
    QJsonObject event { { QStringLiteral("id"), seconds },
                        { QStringLiteral("offline"), offline },
                        { QStringLiteral("access_time"),
                          QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODateWithMs) },
                        { QStringLiteral("card_type"), parts.at(1) },
                        { QStringLiteral("card_code"), parts.at(2) },
                        { QStringLiteral("choice_id"), parts.at(3).toInt() },
                        { QStringLiteral("filename"), path } };
    if (!image.isEmpty())
        event.insert(QStringLiteral("image"), QString::fromLatin1(image.toBase64()));
    qDebug() << "Upload event " << event.value(QStringLiteral("id")) << path;
    if (readable)
        m_posted.insert(path);
    if (offline)
        m_inFlight = path;
    emit sent(QJsonObject { { QStringLiteral("access"), event } });
}

void CheckpointSync::syncNext()
{
    // One stored picture at a time: every reply (the checkpoint answers an options request
    // twice) would otherwise post the next one while the first still waits, and over a
    // link with latency the first would be posted, and decided, again.
    if (!m_inFlight.isEmpty())
        return;
    // Name filters ignore letter case unless told otherwise: ".JPG" is listed too.
    const QStringList pictures = QDir::current().entryList({ QStringLiteral("*.jpg") }, QDir::Files, QDir::Unsorted);
    for (const QString &name : pictures) {
        if (!isEventName(name) || m_unreadable.contains(name))
            continue;
        qDebug() << "SyncNext" << name;
        postEvent(name, true);
        return;
    }
}

void CheckpointSync::read(QJsonObject reply)
{
    if (reply.contains(QStringLiteral("option"))) {
        m_checkpointHoldsOption = true;
        setOptionId(reply.value(QStringLiteral("option")).toInt());
    }
    if (reply.contains(QStringLiteral("options"))) {
        takeOptions(reply.value(QStringLiteral("options")).toArray());
        syncNext();
    }
    if (reply.contains(QStringLiteral("access"))) {
        const QJsonObject access = reply.value(QStringLiteral("access")).toObject();
        confirm(access);
        if (access.contains(QStringLiteral("granted"))) {
            const QJsonValue granted = access.value(QStringLiteral("granted"));
            if (granted.toBool() || (granted.isDouble() && granted.toDouble() != 0))
                emit accessGranted();
            else
                emit accessDenied();
        }
        syncNext();
    }
}

void CheckpointSync::takeOptions(const QJsonArray &options)
{
    m_options->setJsonData(options);
    emit optionsChanged();
    if (!options.isEmpty())
        setOptionIndex(0);
    QSettings().setValue(kSettingsKey, QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Indented)));
}

void CheckpointSync::confirm(const QJsonObject &access)
{
    if (access.value(QStringLiteral("id")).toDouble() == 0)
        return;
    if (!access.contains(QStringLiteral("filename"))) {
        qCritical() << "Odgovor bez naziva fajla " << access;
        return;
    }
    const QString name = access.value(QStringLiteral("filename")).toString();
    if (name == m_inFlight)
        m_inFlight.clear();
    if (m_unreadable.contains(name))
        return;
    if (m_posted.remove(name) && QFile::remove(name))
        qInfo() << objectName() << " Sinhronizovan i obrisan " << name;
    else
        qCritical() << objectName() << " Sinhronizovan ali, greska brisanja " << name;
}
