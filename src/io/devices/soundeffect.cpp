/*
 * Hands a local file path to QSoundEffect as its source and, for rejected input, writes a log
 * line.
 */
#include "io/devices/soundeffect.h"

#include <QDebug>
#include <QUrl>

SoundEffect::SoundEffect(QObject *parent)
    : QSoundEffect(parent)
{
}

void SoundEffect::success()
{
}

void SoundEffect::error()
{
    qDebug() << "Play error sound...";
}

void SoundEffect::setFile(QString file)
{
    if (m_file == file)
        return;
    m_file = file;
    setSource(QUrl::fromLocalFile(file));
    emit fileChanged(file);
}
