#pragma once

#include "gui/lineedit.h"

/// A line edit for touch entry of numbers: its calculator button opens the on-screen
/// keypad, titled `title`, and the confirmed number replaces the text (with
/// `appendReturn`, as if Return had been pressed). Values are read with the point as the
/// only decimal separator. GUI thread only.
class NumpadLineEdit : public LineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool appendReturn READ appendReturn WRITE setAppendReturn NOTIFY appendReturnChanged)

public:
    explicit NumpadLineEdit(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool appendReturn() const { return m_appendReturn; }

public slots:
    void showNumpad();
    int intValue();
    double doubleValue();
    void setTitle(QString title);
    void setAppendReturn(bool appendReturn);

signals:
    void titleChanged(QString title);
    void appendReturnChanged(bool appendReturn);

protected:
    bool event(QEvent *event) override;

private:
    QString m_title;
    bool m_appendReturn = false;
};
