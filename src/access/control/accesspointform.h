#pragma once

#include "gui/layout.h"

#include <QWidget>

class Card;
class QGroupBox;
class QLabel;
class QVBoxLayout;

/// Shows the last event at one checkpoint: a padlock, the action icon (looking, granted,
/// denied), the time of the last decision and the holder last presented, in a frame
/// titled with the checkpoint's name. Bound by "setViewee(/path)", which connects the
/// checkpoint's signals; binding another checkpoint adds its events too. A container:
/// widgets added through `add` go below the frame. GUI thread only.
class AccessPointForm : public QWidget, public Layout
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AccessPointForm(QWidget *parent);
    Q_INVOKABLE AccessPointForm();

public slots:
    void setViewee(QString path);
    void accessRequest(Card *card);
    void accessGranted();
    void accessDenied();
    void add(QString object, int location = 0, int stretch = 0) override;

private:
    void showDecision(const QString &picture);

    QVBoxLayout *m_layout = nullptr;
    QGroupBox *m_group = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_action = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_subject = nullptr;
};
