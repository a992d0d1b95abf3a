#include "preparedsqlite.h"

#include "bazatestdatabase.h"
#include "db/baza.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QHash>
#include <QTemporaryDir>

namespace {
/// The kept files, by key, in a folder that goes when the test program ends.
struct PreparedSqliteFiles
{
    QTemporaryDir dir;
    QHash<QString, QString> byKey;
};

PreparedSqliteFiles &preparedSqliteFiles()
{
    static PreparedSqliteFiles files;
    return files;
}
} // namespace

namespace PreparedSqlite {

bool prepare(const QString &key, const std::function<bool()> &make)
{
    const bool newSqliteFile = Baza::dbType == QLatin1String("QSQLITE") && Baza::dbName != QLatin1String(":memory:")
                               && !Baza::dbName.isEmpty() && !QFile::exists(Baza::dbName);
    if (!newSqliteFile)
        return make();
    PreparedSqliteFiles &files = preparedSqliteFiles();
    const QString kept = files.byKey.value(key);
    if (!kept.isEmpty()) {
        // A connection left unopened would make an empty file of it at its first use.
        BazaTestDatabase::forgetMainConnection();
        // Opened at once, as making it would have left it.
        if (QFile::copy(kept, Baza::dbName))
            return Baza::instance()->threadConnection().isOpen();
        qWarning().noquote() << "the prepared test database could not be copied to" << Baza::dbName;
        return false;
    }
    if (!make())
        return false;
    // Every statement of `make` is committed; what the write-ahead log still holds is
    // moved into the file first, so that the file alone is the whole database. A log that
    // cannot be emptied (another connection reads) leaves the database unkept.
    QSqlQuery checkpoint(Baza::instance()->threadConnection());
    checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    checkpoint.finish();
    const QString copy = files.dir.filePath(QStringLiteral("%1.db").arg(files.byKey.size()));
    if (files.dir.isValid() && !QFile::exists(Baza::dbName + QStringLiteral("-journal"))
        && QFileInfo(Baza::dbName + QStringLiteral("-wal")).size() == 0 && QFile::copy(Baza::dbName, copy))
        files.byKey.insert(key, copy);
    return true;
}

} // namespace PreparedSqlite
