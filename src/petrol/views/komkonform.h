#pragma once

#include <QPointer>
#include <QWidget>

#include "petrol/komkon.h"
class QLabel;
class QToolButton;

/// The controller status strip: one label per group of 16 bus addresses with the name of
/// the logger in that group, coloured by whether the controller's latest request to the
/// group was answered. GUI thread.
class KomKonForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGroups = 8;

    Q_INVOKABLE explicit KomKonForm(QWidget *parent = nullptr);

    KomKon *controller() const { return m_controller; }
    QLabel *label(int group) const { return m_labels[group]; }

public slots:
    void updateUI();
    void setController(KomKon *controller);
    /// Records a test fuelling of 1.234 on the first logger's nozzle 0.
    void on_debug_clicked();

private:
    QPointer<KomKon> m_controller;
    QLabel *m_labels[kGroups] = {};
    QToolButton *m_debug = nullptr;
};
