#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

/// The text rules of SQL scripts: scenario placeholders ("{{label~default}}"), where a
/// position lies (code, a quoted literal, a comment), splitting at delimiters and DELIMITER
/// declarations, and filling placeholders so that an answer stays inside the literal or
/// comment it stands in. Pure functions on text; used by `Baza::dbExec` on any thread.
class SqlScript
{
public:
    /// Where a position of a statement lies.
    enum Context { Code, SingleQuoted, DoubleQuoted, BackQuoted, LineComment, BlockComment };

    struct Placeholder
    {
        int start = 0;
        int length = 0;
        QString label;
        QString defaultValue;
    };

    /// `backslashEscapes`: a backslash escapes the next character inside quotes (MySQL,
    /// not SQLite).
    explicit SqlScript(bool backslashEscapes);

    /// Every placeholder in order of appearance; one never spans lines.
    static QList<Placeholder> placeholders(const QString &text);
    /// The lines holding a "{{" that no "}}" closes on the same line.
    static QStringList unclosedPlaceholders(const QString &text);
    static bool isMasked(const QString &label);
    static bool isSecret(const QString &label);

    /// A file or resource as UTF-8 text up to its first NUL byte; empty when it cannot be read.
    static QString read(const QString &fileName);
    /// The scenarios `names` (comma-separated, each trimmed) of `driver` as one script:
    /// each ":/sql/sql/<driver>/<name>.sql" read as `read` does, ";\n" before every one
    /// but the first; a name without a resource adds nothing but the separator.
    static QString scenarios(const QString &names, const QString &driver);

    /// Cuts at every DELIMITER declaration and then at the delimiter in force, keeping
    /// empty pieces. A declaration without a usable delimiter adds a text to `errors` and
    /// leaves the delimiter in force unchanged.
    static QStringList split(const QString &text, const QString &delimiter, QStringList *errors);

    /// The context at the end of `text` (placeholders count as plain text of their context).
    Context contextAtEnd(const QString &text) const;
    /// True when `text` holds nothing but comments and white space.
    bool isCommentOnly(const QString &text) const;

    /// Replaces every placeholder of `text` by its label's value from `values`, escaped for
    /// the context it stands in. A value that cannot be written where it stands (outside
    /// quotes, anything but a plain number or word) makes the result empty and is named in
    /// `error`.
    QString fill(const QString &text, const QMap<QString, QString> &values, QString *error) const;
    /// The forms a value takes once filled in, for masking secrets in log lines.
    QStringList filledForms(const QString &value) const;

    /// Every occurrence of each non-empty secret (and its filled forms) replaced by asterisks.
    QString mask(QString text, const QStringList &secrets) const;

private:
    /// Walks `text` once, reporting each placeholder with its context and each stretch of
    /// text with whether it belongs to a comment; returns the context at the end.
    template<typename PlaceholderVisitor, typename TextVisitor>
    Context scan(const QString &text, PlaceholderVisitor onPlaceholder, TextVisitor onText) const;
    QString escape(const QString &value, Context context, bool *ok) const;

    bool m_backslashEscapes;
};
