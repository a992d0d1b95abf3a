#include "dbtranslator.h"

#include "db/baza.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {
const QString kTable = QStringLiteral("translation");
const QString kLanguage = QStringLiteral("en");

// Null and empty strings are one key.
QString key(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

DBTranslator::DBTranslator(QObject *parent)
    : QTranslator(parent)
{
    loadDb(kLanguage);
}

void DBTranslator::loadDb(QString language)
{
    QSqlTableModel model(nullptr, Baza::instance()->threadConnection());
    model.setTable(kTable);
    if (!model.select()) {
        qWarning() << tr("translation table not found");
        return;
    }
    while (model.canFetchMore())
        model.fetchMore();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QSqlRecord record = model.record(row);
        if (record.value(QStringLiteral("language")).toString() != language)
            continue;
        const QString context = record.value(QStringLiteral("context")).toString();
        const QString comment = record.value(QStringLiteral("comment")).toString();
        const QString text = record.value(QStringLiteral("text")).toString();
        const QString translation = record.value(QStringLiteral("translation")).toString();
        insertTranslation(context, comment, text, translation);
        qWarning() << context << comment << text << translation;
    }
}

void DBTranslator::insertTranslation(QString c, QString d, QString t, QString value)
{
    m_translations[key(c)][key(d)][key(t)] = value;
}

QString DBTranslator::translate(const char *context, const char *sourceText, const char *disambiguation, int) const
{
    const QString c = key(QString::fromUtf8(context));
    const QString d = key(QString::fromUtf8(disambiguation));
    const QString t = key(QString::fromUtf8(sourceText));
    QString translation;
    auto &texts = m_translations[c][d];
    auto known = texts.constFind(t);
    if (known != texts.constEnd()) {
        translation = known.value();
    } else {
        // Remembered before anything else: the warning below is itself translated, and may
        // come back here while this text is still being handled.
        texts.insert(t, QString());
        qWarning() << tr("Translation needed %1 %2 %3").arg(c, d, t);
        addMissingRow(c, d, t);
    }
    return translation.isEmpty() ? marked(t) : translation;
}

void DBTranslator::addMissingRow(const QString &context, const QString &disambiguation, const QString &text) const
{
    QSqlTableModel model(nullptr, Baza::instance()->threadConnection());
    model.setTable(kTable);
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    QSqlRecord record = model.record();
    record.setValue(QStringLiteral("language"), kLanguage);
    record.setValue(QStringLiteral("context"), context);
    record.setValue(QStringLiteral("comment"), disambiguation);
    record.setValue(QStringLiteral("text"), text);
    record.setValue(QStringLiteral("translation"), QStringLiteral(""));
    if (!model.insertRecord(-1, record) || !model.submitAll())
        qWarning() << model.lastError().text();
}

QString DBTranslator::marked(QString text)
{
    return text.replace(QLatin1Char('a'), QChar(0x00E2))
        .replace(QLatin1Char('e'), QChar(0x00EA))
        .replace(QLatin1Char('i'), QChar(0x00EE))
        .replace(QLatin1Char('o'), QChar(0x00F4))
        .replace(QLatin1Char('u'), QChar(0x00FB));
}
