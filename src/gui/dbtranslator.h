#pragma once

#include <QMap>
#include <QString>
#include <QTranslator>

/// A translator whose translations are rows of table `translation` (language, context,
/// comment, text, translation) on the main thread's database connection. A text asked for
/// without a known translation gets a row with an empty translation, once per run, so the
/// table lists what still needs translating; until then the answer is the source text with
/// its lower-case vowels marked (a → â, e → ê, ...). Main thread only: `translate` writes
/// to the database and its cache unlocked.
class DBTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit DBTranslator(QObject *parent = nullptr);

    /// Loads the rows of `language` into the cache; rows of other languages are not this
    /// translator's answers.
    void loadDb(QString language);
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    /// Never empty: it answers every text, so installing it succeeds and the application
    /// tells its widgets to retranslate.
    bool isEmpty() const override { return false; }

public slots:
    void insertTranslation(QString c, QString d, QString t, QString value);

private:
    void addMissingRow(const QString &context, const QString &disambiguation, const QString &text) const;
    static QString marked(QString text);

    // context → disambiguation → source text → translation
    mutable QMap<QString, QMap<QString, QMap<QString, QString>>> m_translations;
};
