#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

/// The peers a server admits, written as numeric host addresses separated by ",". Only a
/// list given empty admits everyone. An entry that is not an address admits nobody (it is
/// logged once when the list is set, and reads back empty): names are not resolved, as a
/// lookup per connection would stall the server and a name on the shop's network is
/// answered by whoever claims it. A list given with no usable address admits nobody. It
/// also decides where a server listens, so that a server nobody restricted is never open
/// to the network by accident. A plain value; no thread affinity.
class AcceptList
{
public:
    /// Each entry's standard form, joined by ",".
    QString text() const;
    /// Replaces the entries; false (and nothing changes) when the text is the one given
    /// last or its standard form. `owner` names the server in the log line of an entry that is not an address.
    bool setText(const QString &text, const QString &owner = QString());

    bool admits(const QHostAddress &peer) const;
    /// Like `admits`, and logs the refusal as `server`'s critical line.
    bool admit(const QString &server, const QHostAddress &peer) const;

    /// `host` when set; otherwise every address when the list names a peer, and loopback
    /// alone when it names none.
    QHostAddress listenAddress(const QString &host) const;
    /// Warns, once for this list, when a server listening on `address` admits everyone from
    /// beyond this machine: a `host` was set and no accept list.
    void warnWhenOpen(const QString &server, const QHostAddress &address);

private:
    QString m_given;
    QList<QHostAddress> m_entries;
    bool m_openWarned = false;
};
