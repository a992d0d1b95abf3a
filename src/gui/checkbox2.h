#pragma once

#include <QWidget>

namespace Ui {
class CheckBox2;
}

/// Two check boxes side by side: "remote" for a value and "wanted" for a wanted state,
/// titled with `text`. Toggling either, by hand or through a setter, reports the new
/// state. GUI thread only.
class CheckBox2 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit CheckBox2(QWidget *parent = nullptr);
    ~CheckBox2() override;

    QString text() const { return m_text; }

public slots:
    void setText(QString text);
    void setWanted(bool ch);
    void setValue(bool ch);

signals:
    void textChanged(QString text);
    void wantedChanged(bool wanted);
    void valueChanged(bool value);

private:
    Ui::CheckBox2 *ui;
    QString m_text;
};
