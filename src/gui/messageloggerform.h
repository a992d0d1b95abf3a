#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
namespace Ui {
class MessageLoggerForm;
}

/// A running view of the log: every message the log handler reports, time-stamped and
/// coloured by level, with check boxes on a half-transparent panel that choose which
/// levels it keeps (for later messages only) and a clear button (also F5). Follows the
/// last log handler in path order found when it is built; messages of other threads
/// arrive queued, in posting order. Created by configuration, as a rule as a page of the
/// main window; its window title follows its object name. GUI thread.
class MessageLoggerForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit MessageLoggerForm(QWidget *parent = nullptr);
    ~MessageLoggerForm() override;

    /// The paragraphs kept; older ones are dropped beyond it.
    static constexpr int kMaxParagraphs = 1000;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void newMessage(QtMsgType type, QString message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    /// The handler's messages stop before the form is taken apart: a child going away may
    /// itself log.
    QMetaObject::Connection m_handlerConnection;
    Ui::MessageLoggerForm *ui;
    QGraphicsOpacityEffect *panelOpacity;
};
