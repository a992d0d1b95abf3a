#include "trade/reports/reportdata.h"

#include "db/sqlquery.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

/// The parts of an SQL text that are code, as the server reads it: literals, quoted
/// identifiers and comments blanked out (replaced by spaces), so that keywords,
/// semicolons and placeholders are only found where they take effect. Backslash escapes
/// inside literals count as MySQL counts them; on SQLite a backslash is a plain character.
QString codeOnly(const QString &sql, bool backslashEscapes)
{
    QString code = sql;
    int i = 0;
    const int n = sql.size();
    auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            code[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            int j = i + 1;
            while (j < n) {
                if (backslashEscapes && c != QLatin1Char('`') && sql.at(j) == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == c) {
                    // A doubled quote is the quote itself.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Code keeps a marker where the literal stood, so "x'a'" does not become "x".
            blank(i, j + 1);
            code[i] = QLatin1Char('0');
            i = j + 1;
        } else if ((c == QLatin1Char('-') && next == QLatin1Char('-')) || c == QLatin1Char('#')) {
            int j = i;
            while (j < n && sql.at(j) != QLatin1Char('\n'))
                ++j;
            blank(i, j);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int j = end < 0 ? n : end + 2;
            blank(i, j);
            i = j;
        } else {
            ++i;
        }
    }
    return code;
}

QStringList placeholdersIn(const QString &code)
{
    QStringList names;
    for (int i = 0; i < code.size(); ++i) {
        if (code.at(i) != QLatin1Char(':'))
            continue;
        if (i > 0 && (code.at(i - 1) == QLatin1Char(':') || isIdentifierChar(code.at(i - 1))))
            continue;
        int j = i + 1;
        while (j < code.size() && isIdentifierChar(code.at(j)))
            ++j;
        if (j > i + 1) {
            const QString name = code.mid(i + 1, j - i - 1);
            if (!names.contains(name))
                names << name;
        }
        i = j - 1;
    }
    return names;
}

QStringList wordsOf(const QString &code)
{
    QStringList words;
    QString word;
    for (int i = 0; i <= code.size(); ++i) {
        const QChar c = i < code.size() ? code.at(i) : QChar(QLatin1Char(' '));
        if (isIdentifierChar(c)) {
            word += c.toLower();
            continue;
        }
        if (!word.isEmpty()) {
            // A function call keeps its bracket, so "replace(" is told apart from REPLACE.
            int k = i;
            while (k < code.size() && code.at(k).isSpace())
                ++k;
            words << (k < code.size() && code.at(k) == QLatin1Char('(') ? word + QLatin1Char('(') : word);
            word.clear();
        }
    }
    return words;
}
} // namespace

bool ReportData::isSingleSelect(const QString &sql, QString *reason)
{
    // Both drivers' lexers are applied: the text must pass whichever one the server uses.
    for (const bool backslash : { false, true }) {
        QString code = codeOnly(sql, backslash).trimmed();
        while (code.endsWith(QLatin1Char(';')))
            code = code.left(code.size() - 1).trimmed();
        if (code.contains(QLatin1Char(';'))) {
            *reason = QStringLiteral("vise od jedne naredbe");
            return false;
        }
        const QStringList words = wordsOf(code);
        if (words.isEmpty() || (words.first() != QLatin1String("select") && words.first() != QLatin1String("with"))) {
            *reason = QStringLiteral("nije SELECT");
            return false;
        }
        // Statements that write can follow a WITH, and SELECT ... INTO writes files.
        static const QStringList writing {
            QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"), QStringLiteral("replace"),
            QStringLiteral("drop"),   QStringLiteral("alter"),  QStringLiteral("create"), QStringLiteral("attach"),
            QStringLiteral("detach"), QStringLiteral("pragma"), QStringLiteral("grant"),  QStringLiteral("revoke"),
            QStringLiteral("truncate"), QStringLiteral("into"), QStringLiteral("call"),   QStringLiteral("handler"),
            QStringLiteral("rename"), QStringLiteral("vacuum"), QStringLiteral("reindex"), QStringLiteral("lock"),
        };
        for (const QString &word : words) {
            if (writing.contains(word)) {
                *reason = QStringLiteral("nedozvoljena rijec ") + word.toUpper();
                return false;
            }
        }
    }
    return true;
}

QStringList ReportData::placeholders(const QString &sql)
{
    return placeholdersIn(codeOnly(sql, false));
}

const ReportData::Result *ReportData::result(const QString &name) const
{
    auto it = m_results.constFind(name);
    return it == m_results.constEnd() ? nullptr : &it.value();
}

void ReportData::run(const QList<ReportQuery> &queries, const QVariantMap &variables, QSqlDatabase db)
{
    m_results.clear();
    errors.clear();
    // Masters first: a pass runs every query whose master has run; what is left after a
    // pass that ran nothing names an unknown master or a cycle.
    QList<ReportQuery> pending = queries;
    while (!pending.isEmpty()) {
        QList<ReportQuery> later;
        for (const ReportQuery &query : qAsConst(pending)) {
            if (!query.master.isEmpty() && !m_results.contains(query.master))
                later << query;
            else
                runOne(query, variables, db);
        }
        if (later.size() == pending.size()) {
            for (const ReportQuery &query : qAsConst(later)) {
                const QString error = QStringLiteral("Upit %1: nepoznat glavni upit %2").arg(query.name, query.master);
                errors << error;
                qWarning() << "ReportData" << error;
            }
            break;
        }
        pending = later;
    }
}

bool ReportData::runOne(const ReportQuery &query, const QVariantMap &variables, QSqlDatabase db)
{
    Result &out = m_results[query.name];
    out.master = query.master;
    auto fail = [&](const QString &text) {
        out.failed = true;
        const QString error = QStringLiteral("Upit %1: %2").arg(query.name, text);
        errors << error;
        qWarning() << "ReportData" << error;
        return false;
    };
    QString reason;
    if (!isSingleSelect(query.sql, &reason))
        return fail(QStringLiteral("odbijen, ") + reason);

    const Result *master = query.master.isEmpty() ? nullptr : this->result(query.master);
    const QStringList names = placeholders(query.sql);
    QString prefix = query.master + QLatin1Char('_');
    for (const QString &name : names) {
        const bool fromMaster = master && name.startsWith(prefix) && master->fields.contains(name.mid(prefix.size()));
        if (!fromMaster && !variables.contains(name))
            return fail(QStringLiteral("nepoznat parametar :") + name);
    }

    SqlQuery sql(db);
    sql.setForwardOnly(true);
    if (!sql.prepare(query.sql))
        return fail(sql.lastError().text());
    const int runs = master ? master->rows.size() : 1;
    for (int run = 0; run < runs; ++run) {
        for (const QString &name : names) {
            if (master && name.startsWith(prefix) && master->fields.contains(name.mid(prefix.size())))
                sql.bindValue(QLatin1Char(':') + name, master->rows.at(run).at(master->fields.indexOf(name.mid(prefix.size()))));
            else
                sql.bindValue(QLatin1Char(':') + name, variables.value(name));
        }
        if (!sql.exec())
            return fail(sql.lastError().text());
        if (out.fields.isEmpty()) {
            const QSqlRecord record = sql.record();
            for (int i = 0; i < record.count(); ++i)
                out.fields << record.fieldName(i);
        }
        const int first = out.rows.size();
        const int columns = out.fields.size();
        while (sql.next()) {
            QVector<QVariant> row(columns);
            for (int i = 0; i < columns; ++i)
                row[i] = sql.value(i);
            out.rows << row;
        }
        out.sets << qMakePair(first, out.rows.size());
    }
    return true;
}
