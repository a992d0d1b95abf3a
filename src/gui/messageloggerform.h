#pragma once

#include <QColor>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QGraphicsOpacityEffect;
namespace Ui {
class MessageLoggerForm;
}

/// A running view of the log: every message the log handler reports, time-stamped and
/// coloured by level, with check boxes on a half-transparent panel that choose which
/// levels it keeps (for later messages only) and a clear button (also F5). Follows the
/// last log handler in path order found when it is built; messages of other threads
/// arrive queued, in posting order. A till logs a hundred and more messages a sale: they
/// are gathered and written into the text together at most `kFlushMs` later, as plain
/// text, each paragraph cut at `kMaxParagraphLength` characters (the log file keeps them
/// whole). Created by configuration, as a rule as a page of the main window; its window
/// title follows its object name. GUI thread.
class MessageLoggerForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit MessageLoggerForm(QWidget *parent = nullptr);
    ~MessageLoggerForm() override;

    /// The paragraphs kept; older ones are dropped beyond it.
    static constexpr int kMaxParagraphs = 1000;
    /// The characters one message shows at most.
    static constexpr int kMaxParagraphLength = 2000;
    /// How long a message waits for others to be written with it.
    static constexpr int kFlushMs = 100;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void newMessage(QtMsgType type, QString message);
    /// Writes the gathered messages into the text now.
    void flush();
    /// Empties the text and forgets what was gathered (the clear button, F5).
    void clearMessages();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    struct Pending
    {
        QColor colour;
        QString text;
    };
    QVector<Pending> m_pending;
    QTimer m_flushTimer;

    /// The handler's messages stop before the form is taken apart: a child going away may
    /// itself log.
    QMetaObject::Connection m_handlerConnection;
    Ui::MessageLoggerForm *ui;
    QGraphicsOpacityEffect *panelOpacity;
};
