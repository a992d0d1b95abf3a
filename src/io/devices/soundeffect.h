#pragma once

#include <QSoundEffect>

/// A sound effect player configured with a local file, and the place where the sales
/// screen announces audible feedback: `success()` for accepted input, `error()` for
/// rejected input, class-wide, no object needed. Playing is QSoundEffect's own `play()`;
/// without a sound device the effect stays silent. GUI thread.
class SoundEffect : public QSoundEffect
{
    Q_OBJECT
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged)

public:
    Q_INVOKABLE explicit SoundEffect(QObject *parent = nullptr);

    QString file() const { return m_file; }

    static void success();
    /// So far only logs "Play error sound...".
    static void error();

signals:
    void fileChanged(QString file);

public slots:
    void setFile(QString file);

private:
    QString m_file;
};
