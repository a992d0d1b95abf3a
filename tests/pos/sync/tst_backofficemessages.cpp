// The back office's vocabulary and its document: the message section of
// docs/backoffice-protocol.md is the table written out, so a message added to the table
// without its line in the document fails here; and the table itself holds together.
#include "pos/sync/backofficemessages.h"

#include <QFile>
#include <QSet>
#include <QtTest>

using namespace BackOfficeMessages;

namespace {
const QString kBegin = QStringLiteral("<!-- messages: begin -->\n");
const QString kEnd = QStringLiteral("<!-- messages: end -->\n");

QString formText(Form form)
{
    switch (form) {
    case Form::None: return QStringLiteral("");
    case Form::Number: return QStringLiteral("number");
    case Form::Text: return QStringLiteral("text");
    case Form::Object: return QStringLiteral("object");
    case Form::Array: return QStringLiteral("array");
    case Form::ObjectOrArray: return QStringLiteral("object or array");
    }
    return QString();
}

QString quoted(const char *name)
{
    return name ? QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"') : QStringLiteral("(none)");
}

QString row(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

/// The message section as the table writes it.
QString messagesSection()
{
    QString text;
    text += QStringLiteral("### Requests\n\n"
                           "Each request is the envelope with \"command\" and these body members.\n\n");
    text += row({ "Command", "Member", "Form", "Holds", "Sent by" }) + row({ "---", "---", "---", "---", "---" });
    for (const RequestMember &member : kRequests) {
        const QString sender
            = QLatin1Char('`') + QString::fromUtf8(member.sender).replace(" and ", "` and `") + QLatin1Char('`');
        text += row({ quoted(member.command), quoted(member.member), formText(member.form),
                      QString::fromUtf8(member.holds), sender });
    }
    text += QStringLiteral("\n### Replies\n\n"
                           "A reply is applied in the order of these rows: first the members every reply may carry, "
                           "then its tables, then the members of its command.\n\n"
                           "#### Every reply\n\n");
    text += row({ "Member", "Form", "Holds" }) + row({ "---", "---", "---" });
    for (const ReplyMember &member : kReplies) {
        if (member.handler == Handler::Status)
            text += row({ quoted(member.member), formText(member.form), QString::fromUtf8(member.holds) });
    }
    text += QStringLiteral("\n#### Tables\n\n"
                           "Arrays of rows keyed by column name, merged into the table's model: rows are matched by "
                           "\"id\"; with \"clone\" the local rows the array lacks are deleted.\n\n");
    text += row({ "Member", "With", "Model", "Merge", "Job", "Note" })
        + row({ "---", "---", "---", "---", "---", "---" });
    for (const ReplyMember &member : kReplies) {
        if (member.handler != Handler::Merge)
            continue;
        QStringList notes;
        if (member.errorsOnJob)
            notes << QStringLiteral("rows not saved show on the job only");
        if (member.neverEmptied)
            notes << QStringLiteral("an empty list is refused");
        text += row({ quoted(member.member), member.command ? quoted(member.command) : QStringLiteral("every reply"),
                      QLatin1Char('`') + QLatin1String(member.model) + QLatin1Char('`'),
                      member.merge == Merge::LoadJson ? QStringLiteral("`loadJson`") : QStringLiteral("`update`"),
                      QLatin1Char('"') + QString::fromUtf8(member.jobName) + QLatin1Char('"'), notes.join("; ") });
    }
    text += QStringLiteral("\n#### One command's reply\n\n");
    text += row({ "Command", "Member", "Form", "Holds" }) + row({ "---", "---", "---", "---" });
    for (const ReplyMember &member : kReplies) {
        if (member.handler != Handler::Status && member.handler != Handler::Merge)
            text += row({ quoted(member.command), quoted(member.member), formText(member.form),
                          QString::fromUtf8(member.holds) });
    }
    return text;
}
} // namespace

class TestBackOfficeMessages : public QObject
{
    Q_OBJECT

private slots:
    // The document's message section is the table's; with KELVORA_WRITE_PROTOCOL_DOC=1 the
    // test writes it there first.
    void documentFollowsTheTable()
    {
        QFile file(QStringLiteral(KELVORA_PROTOCOL_DOC));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QString document = QString::fromUtf8(file.readAll());
        file.close();
        const int begin = document.indexOf(kBegin);
        const int end = document.indexOf(kEnd);
        QVERIFY2(begin >= 0 && end > begin, "the document has lost its message markers");
        const QString written = document.mid(begin + kBegin.size(), end - begin - kBegin.size());
        const QString generated = messagesSection();
        if (qEnvironmentVariableIntValue("KELVORA_WRITE_PROTOCOL_DOC") && written != generated) {
            document.replace(begin + kBegin.size(), written.size(), generated);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(document.toUtf8());
            return;
        }
        if (written != generated) {
            const QStringList have = written.split('\n');
            const QStringList want = generated.split('\n');
            int line = 0;
            while (line < have.size() && line < want.size() && have.at(line) == want.at(line))
                ++line;
            QFAIL(qPrintable(QStringLiteral("docs/backoffice-protocol.md differs from the table at line %1 of its "
                                            "message section:\n  document: %2\n  table:    %3\nRun this test with "
                                            "KELVORA_WRITE_PROTOCOL_DOC=1 to write the section from the table.")
                                 .arg(line + 1)
                                 .arg(have.value(line), want.value(line))));
        }
    }

    // Every command a row names is one of the command table, each of those is sent, and a
    // reply that replaces the tables carries only tables: its other members are never read.
    void commandsAreTheTablesOwn()
    {
        QSet<QString> commands;
        for (const Command &command : kCommands) {
            commands.insert(QLatin1String(command.name));
            QVERIFY2(isCommand(QLatin1String(command.name)), command.name);
        }
        for (const RequestMember &member : kRequests)
            QVERIFY2(commands.contains(QLatin1String(member.command)), member.command);
        for (const ReplyMember &member : kReplies) {
            if (!member.command)
                continue;
            QVERIFY2(commands.contains(QLatin1String(member.command)), member.command);
            QVERIFY2(!replacesTables(QLatin1String(member.command)) || member.handler == Handler::Merge, member.member);
        }
        QVERIFY(replacesTables(QLatin1String(kClone)));
        QVERIFY(!replacesTables(QLatin1String(kPush)));
    }

    // One meaning per member of a command's reply, a merge has its model and job and a member
    // of one command's reply the function that applies it; every request names its command.
    void tableHoldsTogether()
    {
        QSet<QString> seen;
        for (const ReplyMember &member : kReplies) {
            const bool merge = member.handler == Handler::Merge;
            const QString key = QLatin1String(member.command ? member.command : "*") + QLatin1Char('.')
                + QLatin1String(member.member) + QLatin1String(merge ? " (table)" : "");
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
            QVERIFY2(
                merge == (member.table != Table::None && member.model && member.jobName && member.merge != Merge::None),
                qPrintable(key));
            QVERIFY2(member.handler != Handler::Status || !member.command, qPrintable(key));
            // What the reply's handling reads of one command's reply is applied by its row's
            // function; what it does not read has none.
            const bool applied = member.command && !merge && member.handler != Handler::Fiscalised;
            QVERIFY2(applied == (member.apply != nullptr), qPrintable(key));
        }
        for (const RequestMember &member : kRequests)
            QVERIFY2(command(member.request) == QLatin1String(member.command), member.command);
        QCOMPARE(body(Request::Push, { 1, 2 }), QJsonObject({ { "shift", 1 }, { "document", 2 } }));
    }
};

QTEST_GUILESS_MAIN(TestBackOfficeMessages)
#include "tst_backofficemessages.moc"
