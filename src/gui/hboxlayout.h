#pragma once

#include <QHBoxLayout>
#include <QIcon>

/// A horizontal box layout that configuration rows create by class name and the main
/// window fills by path. Its `icon` becomes the window icon of the page the main window
/// wraps it in (through `windowIconChanged`). GUI thread only.
class HBoxLayout : public QHBoxLayout
{
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    Q_INVOKABLE explicit HBoxLayout(QWidget *parent = nullptr);

    QString icon() const { return m_icon; }

public slots:
    void setIcon(QString icon);

signals:
    void iconChanged(QString icon);
    void windowIconChanged(QIcon icon);

private:
    QString m_icon;
};
