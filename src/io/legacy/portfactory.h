#pragma once

#include <QString>

/// Keeps the legacy ports of an installation in tables Portovi and PortoviVrste and turns
/// the rows into `CPort` objects, entered in `CPort::mapa` and registered at
/// "/Portovi/<ID>". Works on the calling thread's database connection; the ports it creates
/// belong to the calling thread and live until the application ends.
class PortFactory
{
public:
    PortFactory() = default;

    /// The LAN address written into the seed rows of the TCP and UDP ports; an installation
    /// setting with no built-in value.
    QString seedAddress() const { return m_seedAddress; }
    void setSeedAddress(const QString &address) { m_seedAddress = address; }

    void createTable();
    void loadTable();

private:
    QString m_seedAddress;
};
