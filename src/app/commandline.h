#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

    /// Scans the words (the first is the program's name), echoing each word on a line of
    /// its own to `echo`; the password value is echoed masked.
    static CommandLine parse(const QStringList &words, QTextStream *echo = nullptr);
    /// "name:value" (pieces between the first and the last are dropped; a text without ":"
    /// names a property whose value is the same text).
    static QPair<QString, QString> parseProperty(const QString &word);
};
