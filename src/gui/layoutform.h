#pragma once

#include "gui/layout.h"

#include <QWidget>

class QHBoxLayout;

/// A form of columns that configuration rows fill with "add(/path,column,stretch)": each
/// column is a vertical box, made on demand, and within a column widgets share the height
/// by their stretch. Titled with its object name (the configuration row's name). GUI
/// thread only.
class LayoutForm : public QWidget, public Layout
{
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    Q_INVOKABLE explicit LayoutForm(QWidget *parent = nullptr);

    QString icon() const { return m_icon; }

public slots:
    void add(QString object, int location, int stretch) override;
    void setIcon(QString icon);

signals:
    void iconChanged(QString icon);

private:
    QHBoxLayout *m_row;
    QString m_icon;
};
