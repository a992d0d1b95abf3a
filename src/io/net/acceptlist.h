#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

/// The peers a server admits, written as host addresses separated by ",". A list whose text
/// is empty admits everyone; an entry that is not an address admits nobody and reads back
/// empty. It also decides where a server listens, so that a server nobody restricted is
/// never open to the network by accident. A plain value; no thread affinity.
class AcceptList
{
public:
    /// Each entry's standard form, joined by ",".
    QString text() const;
    /// Replaces the entries; false (and nothing changes) when the text is the present one.
    bool setText(const QString &text);

    bool admits(const QHostAddress &peer) const;
    /// Like `admits`, and logs the refusal as `server`'s critical line.
    bool admit(const QString &server, const QHostAddress &peer) const;

    /// `host` when set; otherwise every address when the list restricts peers, and
    /// loopback alone when it does not.
    QHostAddress listenAddress(const QString &host) const;

private:
    QList<QHostAddress> m_entries;
};
