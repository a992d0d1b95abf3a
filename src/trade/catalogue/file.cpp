#include "trade/catalogue/file.h"

#include <QDebug>
#include <QDir>
#include <QFile>

File::File()
{
    table = QStringLiteral("file");
}

File::~File() = default;

namespace {
// NULL rather than an empty text, as the server sends a missing value.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}
} // namespace

QString File::mime() const
{
    return value(QStringLiteral("mime")).toString();
}

void File::setMime(const QString &mime)
{
    insert(QStringLiteral("mime"), textOrNull(mime));
}

int File::size() const
{
    return value(QStringLiteral("size")).toInt();
}

void File::setSize(int size)
{
    insert(QStringLiteral("size"), size);
}

QByteArray File::data() const
{
    return value(QStringLiteral("data")).toByteArray();
}

void File::setData(const QByteArray &data)
{
    // A null byte array would be bound as NULL, which the NOT NULL column refuses: an
    // empty file is stored as empty content.
    insert(QStringLiteral("data"), data.isNull() ? QByteArray("") : data);
}

QString File::path() const
{
    return value(QStringLiteral("path")).toString();
}

void File::setPath(const QString &path)
{
    insert(QStringLiteral("path"), textOrNull(path));
}

QDateTime File::modified() const
{
    return value(QStringLiteral("modified")).toDateTime();
}

void File::setModified(const QDateTime &modified)
{
    insert(QStringLiteral("modified"), modified);
}

bool File::saveIn(const QString &folder)
{
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            qCritical() << "Greska kreiranja foldera " << folder;
            return false;
        }
        qDebug() << "Kreiran folder " << folder;
    }
    // The name comes from the server: it must not lead the file out of the folder.
    const QString fileName = name();
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/'))) {
        qWarning() << "Fajl nije moguce otvoriti" << fileName;
        return false;
    }
    const QString full = folder + fileName;
    QFile out(full);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Fajl nije moguce otvoriti" << fileName << out.errorString();
        return false;
    }
    const QByteArray content = data();
    // Flushed here, so a full disk counts as a short write and not as a saved file.
    if (out.write(content) != content.size() || !out.flush()) {
        qCritical() << "Greska cuvanja fajla " << full;
        return false;
    }
    qDebug() << "Fajl uspjesno sacivan " << full;
    out.close();
    setPath(full);
    return dbSave();
}

QDebug operator<<(QDebug debug, const File &file)
{
    debug.nospace() << "File: " << file.id() << " - " << file.name();
    return debug;
}
