#pragma once

#include <QString>

/// Tells configuration properties whose values are secrets (passwords, tokens, keys) and
/// gives the form of such a value that log lines may show. Used wherever configuration
/// rows are moved or applied, so a certificate or mail password or a server token never
/// reaches the log in clear. Pure functions; any thread.
class SecretProperty
{
public:
    /// `name` is a property name, optionally with class steps ("Sync::token"), or the text
    /// of a call row ("setPassword(...)"), whose method name then decides.
    static bool isSecret(const QString &name);
    /// `value` itself, or the mask when `name` is secret and the value not empty.
    static QString loggable(const QString &name, const QString &value);

    static const QString mask;
};
