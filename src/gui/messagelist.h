#pragma once

#include <QStringList>

class QListView;
class QObject;
class QStringListModel;
class QWidget;

/// The newest-first list of distinct texts behind the message list windows, and the model
/// their list view shows. Held by its window; GUI thread.
class MessageList
{
public:
    explicit MessageList(QObject *modelParent);

    /// Makes `window` stay on top of the others and `view` show the list.
    void attach(QWidget *window, QListView *view);

    /// `text` as a person reads it: the quotes a debug stream puts around texts dropped,
    /// with the empty names it writes as `""`, and the stream's double spaces made single;
    /// a synchronisation's count of -1 (no answer) said as the server not being reached.
    static QString plainWords(const QString &text);

    /// Puts `text` in plain words (`plainWords`) in front, dropping an earlier equal entry, and hands the list to the
    /// model. True when the text was listed already.
    bool add(const QString &text);
    /// Empties the list only: the view keeps its rows until the next `add`, as the window
    /// closes at once anyway.
    void clear() { messages.clear(); }

    QStringList messages;
    QStringListModel *model;
};
