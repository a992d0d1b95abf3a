#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QObject;
class QTextStream;

/// What the command line sets. Database settings stay empty unless given; start-up copies
/// the given ones over the database manager's defaults.
struct CommandLine
{
    bool help = false;
    bool single = true;
    bool noGui = false;
    QString qss = QStringLiteral(":/style/pos.qss");
    QString active = QStringLiteral("3");
    QString dbPort, dbType, dbName, dbHost, dbUsername, dbPassword;
    bool dbPasswordGiven = false;
    QList<QPair<QString, QString>> properties;

    /// The program's arguments as words, each taken as UTF-8.
    static QStringList words(int argc, const char *const *argv);
    /// Scans the words (the first is the program's name), echoing each word on a line of
    /// its own to `echo`; the password and the values of secret properties are echoed
    /// masked.
    static CommandLine parse(const QStringList &words, QTextStream *echo = nullptr);
    /// "name:value", or "name=value" when the word has no ":": the name ends at the first
    /// separator and the rest is the value whole (a password may hold ":" and "="). A word
    /// with neither names a property whose value is the same text.
    static QPair<QString, QString> parseProperty(const QString &word);
    /// The word as the echo shows it: the value of a secret property
    /// (`SecretProperty::isSecret`) masked.
    static QString loggableProperty(const QString &word);
    /// Sets each property pair on `target` in order and logs each, a secret value masked,
    /// in the critical line "Dinamicka osobina".
    void applyProperties(QObject *target) const;
};
