/*
 * Treats SQL scripts as plain text: finds placeholders, cuts scripts into statements, fills
 * answers in and hides secrets. The core is `scan`, a small state machine that walks the text once
 * and hands each placeholder and stretch of text to callbacks, with the context it stands in.
 * `contextAtEnd`, `isCommentOnly` and `fill` are thin users of that walk. `fill` writes values
 * through `escape`, and `mask` looks for the same escaped forms, so a change to `escape` carries
 * over to the masking. The only state is whether a backslash escapes inside quotes.
 */
#include "db/sqlscript.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// One fixed text for every secret, so its length does not show.
const QString kMask = QStringLiteral("********");

const QRegularExpression &placeholderPattern()
{
    // The lazy match ends at the first "}}", so "{{a}} {{b}}" gives two placeholders; leaving out
    // line breaks keeps each on one line.
    static const QRegularExpression pattern(QStringLiteral("\\{\\{([^\\r\\n]*?)\\}\\}"));
    return pattern;
}
} // namespace

SqlScript::SqlScript(bool backslashEscapes)
    : m_backslashEscapes(backslashEscapes)
{
}

QList<SqlScript::Placeholder> SqlScript::placeholders(const QString &text)
{
    QList<Placeholder> result;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // "{{Broj~5}}" gives the label "Broj", the default "5" and the length 10. A missing
        // default becomes an empty text, and parts after a second "~" are dropped.
        const QStringList parts = match.captured(1).split(QLatin1Char('~'));
        Placeholder placeholder;
        placeholder.start = match.capturedStart();
        placeholder.length = match.capturedLength();
        placeholder.label = parts.value(0);
        placeholder.defaultValue = parts.value(1);
        result << placeholder;
    }
    return result;
}

QStringList SqlScript::unclosedPlaceholders(const QString &text)
{
    QStringList result;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]")));
    for (const QString &line : lines) {
        QString rest = line;
        // Complete placeholders go first, so a "{{" still there has no partner: "{{a}} {{b" leaves
        // " {{b" and the line is reported.
        rest.remove(placeholderPattern());
        if (rest.contains(QLatin1String("{{")))
            result << line.trimmed();
    }
    return result;
}

bool SqlScript::isMasked(const QString &label)
{
    return label.startsWith(QLatin1Char('*'));
}

bool SqlScript::isSecret(const QString &label)
{
    // A label is secret when it starts with an asterisk or contains this word in any letter case.
    return isMasked(label) || label.contains(QLatin1String("lozinka"), Qt::CaseInsensitive);
}

QString SqlScript::read(const QString &fileName)
{
    QFile file(fileName);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data);
}

QString SqlScript::scenarios(const QString &names, const QString &driver)
{
    QString script;
    const QStringList list = names.split(QLatin1Char(','));
    for (int i = 0; i < list.size(); ++i) {
        // The separator stands between scripts, so the last statement of one does not run into the
        // first of the next: "a, b" gives a.sql, ";\n", b.sql.
        if (i > 0)
            script += QStringLiteral(";\n");
        script += read(QStringLiteral(":/sql/sql/") + driver + QLatin1Char('/') + list.at(i).trimmed()
                       + QStringLiteral(".sql"));
    }
    return script;
}

QStringList SqlScript::split(const QString &text, const QString &delimiter, QStringList *errors)
{
    QStringList statements;
    // Each part after the first begins with the rest of its declaration. With ";" in force,
    // "SELECT 1;DELIMITER $$\nX$$" gives "SELECT 1" and "" from the first part, then " ", "\nX"
    // and "" from the second: cutting at "$$" also removes the declared word itself.
    const QStringList parts = text.split(QStringLiteral("DELIMITER"));
    QString current = delimiter;
    for (int i = 0; i < parts.size(); ++i) {
        // QString::split with an empty separator would cut between all characters, so the part is
        // taken whole.
        if (current.isEmpty())
            statements << parts.at(i);
        else
            statements << parts.at(i).split(current);
        if (i + 1 == parts.size())
            break;
        QString next;
        // The delimiter for the next part is the first non-blank line of that part, trimmed.
        const QStringList lines = parts.at(i + 1).split(QRegularExpression(QStringLiteral("[\\r\\n]")));
        for (const QString &line : lines) {
            if (!line.trimmed().isEmpty()) {
                next = line.trimmed();
                break;
            }
        }
        // The command-line client takes one word; a line of several, or none, is a
        // declaration this runner cannot honour.
        if (next.isEmpty() || next.contains(QRegularExpression(QStringLiteral("\\s")))) {
            if (errors)
                errors->append(next.isEmpty() ? QStringLiteral("DELIMITER bez oznake")
                                              : QStringLiteral("DELIMITER nije jedna rijec: ") + next);
            // Skips the assignment below, so the next part is cut at the old delimiter.
            continue;
        }
        current = next;
    }
    return statements;
}

// Callers pass two callbacks: one gets a placeholder and its context, the other a start, a length
// and whether the stretch is comment. A placeholder goes to both, first as a mark and then as
// text.
template<typename PlaceholderVisitor, typename TextVisitor>
SqlScript::Context SqlScript::scan(const QString &text, PlaceholderVisitor onPlaceholder, TextVisitor onText) const
{
    const QList<Placeholder> marks = placeholders(text);
    int nextMark = 0;
    Context context = Code;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (nextMark < marks.size() && marks.at(nextMark).start == i) {
            onPlaceholder(marks.at(nextMark), context);
            onText(i, marks.at(nextMark).length, context == LineComment || context == BlockComment);
            // Jumps over the whole placeholder, so a quote or dash in its label or default cannot
            // change the context; the loop adds the last step.
            i += marks.at(nextMark).length - 1;
            ++nextMark;
            continue;
        }
        // A backslash inside quotes can step over the first brace of a mark. That mark is passed
        // by here, otherwise `nextMark` would stay on it and no later one would match.
        while (nextMark < marks.size() && marks.at(nextMark).start < i)
            ++nextMark;
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        const Context before = context;
        const int from = i;
        switch (context) {
        case Code:
            if (c == QLatin1Char('\''))
                context = SingleQuoted;
            else if (c == QLatin1Char('"'))
                context = DoubleQuoted;
            else if (c == QLatin1Char('`'))
                context = BackQuoted;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                context = BlockComment;
                ++i;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                // MySQL wants white space after the two dashes; SQLite does not.
                const QChar after = i + 2 < n ? text.at(i + 2) : QChar(QLatin1Char(' '));
                // With backslash escapes on, "5--1" stays code while "-- x" starts a comment; with
                // them off, both do.
                if (!m_backslashEscapes || after.isSpace()) {
                    context = LineComment;
                    ++i;
                }
            }
            break;
        case SingleQuoted:
        case DoubleQuoted:
            // Skips the escaped character, so the quote in \' does not end the literal.
            if (m_backslashEscapes && c == QLatin1Char('\\'))
                ++i;
            else if (c == (context == SingleQuoted ? QLatin1Char('\'') : QLatin1Char('"')))
                context = Code; // a doubled quote closes and opens again
            break;
        case BackQuoted:
            if (c == QLatin1Char('`'))
                context = Code;
            break;
        case LineComment:
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                context = Code;
            break;
        case BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                context = Code;
                ++i;
            }
            break;
        }
        // A character belongs to a comment when a comment surrounds it, opens or closes at it.
        const bool comment = before == LineComment || before == BlockComment || context == LineComment
            || context == BlockComment;
        onText(from, i - from + 1, comment);
    }
    return context;
}

SqlScript::Context SqlScript::contextAtEnd(const QString &text) const
{
    // Anything but Code means the text ends inside an open literal or comment: "SELECT 'a" gives
    // SingleQuoted.
    return scan(text, [](const Placeholder &, Context) {}, [](int, int, bool) {});
}

bool SqlScript::isCommentOnly(const QString &text) const
{
    bool code = false;
    scan(text, [](const Placeholder &, Context) {}, [&](int from, int length, bool comment) {
        if (!comment && !text.mid(from, length).trimmed().isEmpty())
            code = true;
    });
    return !code;
}

// Returns the value even when it does not fit, so the caller must look at `ok`; only the Code
// context can set it to false.
QString SqlScript::escape(const QString &value, Context context, bool *ok) const
{
    *ok = true;
    QString result = value;
    switch (context) {
    case Code: {
        // Outside quotes only a number or a single word can stand without changing the
        // statement around it.
        static const QRegularExpression plain(QStringLiteral("^-?[A-Za-z0-9_.]*$"));
        *ok = plain.match(value).hasMatch();
        return result;
    }
    case SingleQuoted:
    case DoubleQuoted: {
        // Without the doubling, a value ending in a backslash would escape the closing quote of
        // its literal.
        if (m_backslashEscapes)
            result.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        const QString quote = context == SingleQuoted ? QStringLiteral("'") : QStringLiteral("\"");
        // Only the surrounding kind of quote is doubled: O'Neil becomes O''Neil between single
        // quotes and stays as it is between double ones.
        result.replace(quote, quote + quote);
        return result;
    }
    case BackQuoted:
        result.replace(QLatin1Char('`'), QStringLiteral("``"));
        return result;
    case LineComment:
        // A line break would end the comment and turn the rest of the value into code.
        result.replace(QLatin1Char('\r'), QLatin1Char(' '));
        result.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return result;
    case BlockComment:
        // The space keeps the value from closing the comment around it.
        result.replace(QStringLiteral("*/"), QStringLiteral("* /"));
        return result;
    }
    return result;
}

QString SqlScript::fill(const QString &text, const QMap<QString, QString> &values, QString *error) const
{
    QString result;
    // End of the source text already taken over. For "a={{x}}" with x = 5 the visitor adds "a="
    // and "5" and moves this from 0 to 7.
    int copied = 0;
    bool ok = true;
    scan(text, [&](const Placeholder &placeholder, Context context) {
        result += text.mid(copied, placeholder.start - copied);
        copied = placeholder.start + placeholder.length;
        // A label without a value stays in the text as written; its default is not used here.
        if (!values.contains(placeholder.label)) {
            result += text.mid(placeholder.start, placeholder.length);
            return;
        }
        bool fits = true;
        result += escape(values.value(placeholder.label), context, &fits);
        // Only the first label that does not fit is reported; the walk goes on, but the result is
        // dropped at the end.
        if (!fits && ok) {
            ok = false;
            if (error)
                *error = placeholder.label;
        }
    }, [](int, int, bool) {});
    result += text.mid(copied);
    return ok ? result : QString();
}

QStringList SqlScript::filledForms(const QString &value) const
{
    QStringList forms{value};
    // Code is left out because `escape` returns the value unchanged there, and the list already
    // starts with it. For a'b the list is a'b and a''b, since equal forms are added once.
    for (Context context : {SingleQuoted, DoubleQuoted, BackQuoted, LineComment, BlockComment}) {
        bool ok = true;
        const QString form = escape(value, context, &ok);
        if (!forms.contains(form))
            forms << form;
    }
    return forms;
}

QString SqlScript::mask(QString text, const QStringList &secrets) const
{
    for (const QString &secret : secrets) {
        // Replacing an empty text would insert the mask between all characters.
        if (secret.isEmpty())
            continue;
        for (const QString &form : filledForms(secret))
            text.replace(form, kMask);
    }
    return text;
}
