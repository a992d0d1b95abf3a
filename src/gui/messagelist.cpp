/*
 * Turns logged texts into readable lines and keeps them newest first. `add` cleans a text before
 * comparing it, so two raw forms that read the same count as one entry, and then passes the whole
 * list to the model that `attach` gave to the view.
 */
#include "gui/messagelist.h"

#include <QCoreApplication>
#include <QListView>
#include <QStringListModel>
#include <QWidget>

MessageList::MessageList(QObject *modelParent)
    : model(new QStringListModel(modelParent))
{
}

namespace {
// Splits at spaces outside quotes, drops empty words and joins the rest with single spaces: `"a b"
// "" c` becomes `a b c`, the space inside the quotes being kept.
QString plainLine(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    auto endWord = [&] {
        if (!word.isEmpty())
            words << word;
        word.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar next = text.at(++i);
                // Inside quotes a backslash escapes the next character: `\n` becomes a line break,
                // and `\"` a plain quote that does not end the text.
                word += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"') && word.isEmpty()) {
            // Only a quote that opens a word is the stream's: one inside a word is text.
            quoted = true;
        } else if (c == QLatin1Char(' ')) {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    return words.join(QLatin1Char(' '));
}
} // namespace

QString MessageList::plainWords(const QString &text)
{
    // Lines are cleaned one by one, so a quote left open ends with its line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = plainLine(line);
    QString plain = lines.join(QLatin1Char('\n'));
    // A synchronisation job counts -1 failed rows when the server gave no answer at all.
    static const QString noAnswer = QStringLiteral("sinhronizovanih zapisa: -1");
    const int at = plain.indexOf(noAnswer);
    if (at >= 0) {
        const int end = at + noAnswer.size();
        // The count must end here, so that -12, which also begins with -1, is left as it is.
        if (end == plain.size() || plain.at(end) == QLatin1Char('\n') || plain.at(end) == QLatin1Char(' '))
            plain.replace(at, noAnswer.size(),
                          QCoreApplication::translate("MessageList", "sinhronizovanih zapisa: nepoznat, server nije "
                                                                     "dostupan (nema odgovora)"));
    }
    return plain;
}

bool MessageList::add(const QString &raw)
{
    const QString text = plainWords(raw);
    const bool repeated = messages.removeOne(text);
    messages.prepend(text);
    model->setStringList(messages);
    return repeated;
}

void MessageList::attach(QWidget *window, QListView *view)
{
    // Qt hides a visible window when its flags change, so this belongs before the window is shown.
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    view->setModel(model);
}
