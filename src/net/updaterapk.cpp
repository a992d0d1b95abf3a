#include "updaterapk.h"

#include <QDebug>

UpdaterAPK::UpdaterAPK(QObject *parent)
    : Object(parent)
    , m_url(QStringLiteral("https://update.kelvora.example/android/update.apk"))
{
}

void UpdaterAPK::setUrl(QString url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged(m_url);
}

void UpdaterAPK::update()
{
    qCritical() << objectName() << "Updater apk možete koristiti samo na android operativnom sistemu";
}
