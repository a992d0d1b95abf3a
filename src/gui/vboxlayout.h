#pragma once

#include <QIcon>
#include <QVBoxLayout>

/// A vertical box layout that configuration rows create by class name and the main window
/// fills by path. Its `icon` becomes the window icon of the page the main window wraps it
/// in (through `windowIconChanged`). With a positive `separator`, widgets added through
/// `addWidget` are kept apart by a grey strip that many pixels high. GUI thread only.
class VBoxLayout : public QVBoxLayout
{
    Q_OBJECT
    Q_PROPERTY(int separator READ separator WRITE setSeparator NOTIFY separatorChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    Q_INVOKABLE explicit VBoxLayout(QWidget *parent = nullptr);

    int separator() const { return m_separator; }
    QString icon() const { return m_icon; }

    /// Adds `widget` with stretch 0, after a separator strip when one is set and the
    /// layout already holds something.
    void addWidget(QWidget *widget);

public slots:
    void setSeparator(int arg);
    void setIcon(QString icon);

signals:
    void separatorChanged(int arg);
    void iconChanged(QString icon);
    void windowIconChanged(QIcon icon);

private:
    int m_separator = 0;
    QString m_icon;
};
