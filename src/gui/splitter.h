#pragma once

#include <QSplitter>

/// A horizontal splitter that configuration rows create by class name. `sizes` is the last
/// text given, such as "600,300": relative weights of the children present when it is set,
/// not the live sizes. GUI thread only.
class Splitter : public QSplitter
{
    Q_OBJECT
    Q_PROPERTY(QString sizes READ sizes WRITE setSizes NOTIFY sizesChanged)

public:
    Q_INVOKABLE explicit Splitter(QWidget *parent = nullptr);

    QString sizes() const { return m_sizes; }

public slots:
    void setSizes(QString arg);

signals:
    void sizesChanged(QString arg);

private:
    QString m_sizes;
};
