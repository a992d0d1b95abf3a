#include "fiscalcodejournal.h"

#include "core/systemclock.h"
#include "db/fiscal.h"
#include "trade/documents/document.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSaveFile>

#include <algorithm>

namespace {
struct JournalLine
{
    int documentId = 0;
    QString code;
    QByteArray text; // the line as written, kept unchanged when it stays
};

QList<JournalLine> readJournal()
{
    QList<JournalLine> lines;
    QFile file(FiscalCodeJournal::path());
    if (!file.exists())
        return lines;
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Dnevnik fiskalnih kodova se ne moze procitati" << file.fileName() << file.errorString();
        return lines;
    }
    for (const QByteArray &text : file.readAll().split('\n')) {
        if (text.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        JournalLine line { object.value(QStringLiteral("document")).toInt(),
                           object.value(QStringLiteral("code")).toString(), text };
        if (line.documentId <= 0 || line.code.isEmpty())
            qCritical() << "Neispravan red dnevnika fiskalnih kodova, zadrzan" << text;
        lines << line;
    }
    return lines;
}

// Rewrites the journal with `lines`; without any, the file goes.
bool writeJournal(const QList<JournalLine> &lines)
{
    if (lines.isEmpty())
        return !QFile::exists(FiscalCodeJournal::path()) || QFile::remove(FiscalCodeJournal::path());
    QSaveFile file(FiscalCodeJournal::path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const JournalLine &line : lines)
        file.write(line.text + '\n');
    return file.commit();
}
} // namespace

QString FiscalCodeJournal::path()
{
    return QDir::current().absoluteFilePath(QStringLiteral("data/fiscal/unsaved-codes.jsonl"));
}

bool FiscalCodeJournal::append(int documentId, const QString &code)
{
    const QDateTime now = SystemClock::now();
    const QJsonObject object { { QStringLiteral("document"), documentId },
                               { QStringLiteral("code"), code },
                               { QStringLiteral("time"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate) } };
    QFile file(path());
    const bool written = QDir().mkpath(QFileInfo(file).absolutePath())
        && file.open(QIODevice::WriteOnly | QIODevice::Append)
        && file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n') > 0 && file.flush();
    if (!written)
        qCritical() << "Fiskalni kod" << code << "dokumenta" << documentId << "nije upisan u dnevnik" << path()
                    << file.errorString();
    return written;
}

QString FiscalCodeJournal::codeOf(int documentId)
{
    QString code;
    for (const JournalLine &line : readJournal()) {
        if (line.documentId == documentId)
            code = line.code;
    }
    return code;
}

void FiscalCodeJournal::forget(int documentId)
{
    if (!QFile::exists(path()))
        return;
    QList<JournalLine> kept = readJournal();
    const int before = kept.size();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [documentId](const JournalLine &line) { return line.documentId == documentId; }),
               kept.end());
    if (kept.size() != before && !writeJournal(kept))
        qCritical() << "Dnevnik fiskalnih kodova se ne moze prepisati" << path();
}

int FiscalCodeJournal::apply()
{
    const QList<JournalLine> lines = readJournal();
    if (lines.isEmpty())
        return 0;
    QList<JournalLine> kept;
    int stored = 0;
    for (const JournalLine &line : lines) {
        Document document;
        if (line.documentId > 0)
            document.dbSelect(line.documentId);
        if (line.documentId <= 0 || document.saveState() != Record::Saved) {
            qCritical() << "Dokument" << line.documentId << "sa fiskalnim kodom" << line.code << "nije pronadjen";
            kept << line;
            continue;
        }
        const QString storedCode = document.fiscal->code();
        if (!storedCode.isEmpty()) {
            // Stored meanwhile, by a later attempt of the same run.
            if (storedCode != line.code)
                qCritical() << "Dokument" << line.documentId << "ima fiskalni kod" << storedCode
                            << ", kod iz dnevnika" << line.code << "se ne upisuje";
            continue;
        }
        document.fiscal->setCode(line.code);
        document.setFiscalId(document.id());
        if (!document.dbSave()) {
            qCritical() << "Fiskalni kod" << line.code << "dokumenta" << line.documentId << "ni sada nije sacuvan";
            kept << line;
            continue;
        }
        qInfo() << "Fiskalni kod" << line.code << "iz dnevnika upisan u dokument" << line.documentId;
        ++stored;
    }
    if (!writeJournal(kept))
        qCritical() << "Dnevnik fiskalnih kodova se ne moze prepisati" << path();
    return stored;
}
