#include "splitter.h"

#include <QDebug>

Splitter::Splitter(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
}

void Splitter::setSizes(QString arg)
{
    if (arg == m_sizes)
        return;
    QList<int> weights;
    // Empty and malformed parts count as 0, so "600,,300" collapses the middle child.
    for (const QString &part : arg.split(QLatin1Char(',')))
        weights.append(part.trimmed().toInt());
    QSplitter::setSizes(weights);
    qDebug() << "Postavljene proporcije" << weights;
    m_sizes = arg;
    emit sizesChanged(arg);
}
