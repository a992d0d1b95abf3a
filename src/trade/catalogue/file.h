#pragma once

#include "db/record.h"

#include <QByteArray>
#include <QDateTime>

class QDebug;

/// One stored file of table "file" (the pictures of items): its name, MIME type, size,
/// content, the local path it was last written to and the server's time stamp. Held by
/// `FileModel` on the GUI thread.
class File : public Record
{
public:
    File();
    ~File() override;

    QString mime() const;
    /// An empty text stores NULL.
    void setMime(const QString &mime);
    int size() const;
    void setSize(int size);
    QByteArray data() const;
    void setData(const QByteArray &data);
    QString path() const;
    /// An empty text stores NULL.
    void setPath(const QString &path);
    QDateTime modified() const;
    void setModified(const QDateTime &modified);

    /// Writes the content to `folder` immediately followed by the name (so `folder` ends
    /// in "/"), creating missing folders, then records that path and saves the row. False,
    /// with the row untouched, when the name is not a plain file name or the write fails.
    bool saveIn(const QString &folder);
};

QDebug operator<<(QDebug debug, const File &file);
