#pragma once

#include <QString>
#include <QTemporaryDir>

/// A fresh temporary folder that is the working directory while the object exists; the
/// previous working directory comes back and the folder is removed afterwards.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
