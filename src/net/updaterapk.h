#pragma once

#include "core/object.h"

/// The update of the Android build, kept so configurations written for it still load:
/// on this system `update()` only says that it is for Android. Not registered with the
/// object registry; nothing creates it. Lives in the thread that makes it.
class UpdaterAPK : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)

public:
    Q_INVOKABLE explicit UpdaterAPK(QObject *parent = nullptr);

    QString url() const { return m_url; }

signals:
    void urlChanged(QString url);

public slots:
    void setUrl(QString url);
    void update();

private:
    QString m_url;
};
