#pragma once

#include <QToolBar>

class QAction;

/// A tool bar whose one button prints an entry ticket on a printer: a comment typed by the
/// operator and a barcode of the item code, the minute and a check letter. It reaches the
/// printer only through call texts (`Object::invoke`). GUI thread only.
class DateTicketToolBar : public QToolBar
{
    Q_OBJECT
    Q_PROPERTY(QString item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)

public:
    Q_INVOKABLE explicit DateTicketToolBar(QWidget *parent = nullptr);

    QString item() const { return m_item; }
    QString printer() const { return m_printer; }
    /// The ticket code of `item` at `time`: the item, "yyMMddhhmm" and the check letter.
    static QString ticketCode(const QString &item, const QDateTime &time);

signals:
    void itemChanged(QString item);
    void printerChanged(QString printer);

public slots:
    void setItem(QString item);
    void setPrinter(QString printer);
    void printTicket();

private:
    QString m_item;
    QString m_printer;
    QAction *m_action = nullptr;
};
