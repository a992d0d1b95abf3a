#include "documentuploader.h"

#include "core/peerexcerpt.h"
#include "db/tablejson.h"

#include <QDebug>
#include <QNetworkReply>
#include <QUrl>

DocumentUploader::DocumentUploader(QObject *parent)
    : WebReader(parent)
{
}

bool DocumentUploader::uploadDocument(int id)
{
    TableJSON rows;
    rows.setTable(QStringLiteral("document"));
    rows.setChildTables(QStringLiteral("payment,document_item"));
    // A form field: characters such as '&', '+' and '=' in the JSON must not end it.
    const QByteArray body = "jsonpost=" + QUrl::toPercentEncoding(rows.recordToJSON(id));
    qDebug() << objectName() << PeerExcerpt::of(body);
    QNetworkReply *reply = postSync(m_endpoint, body);
    if (!reply) {
        qCritical() << objectName() << "Dokument" << id << "nije poslat";
        return false;
    }
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const bool accepted = answer.contains("\"error\":\"\"");
    if (accepted)
        qDebug() << objectName() << PeerExcerpt::of(answer);
    else
        qCritical() << objectName() << PeerExcerpt::of(answer);
    return accepted;
}

void DocumentUploader::postJson(QByteArray)
{
    for (int id = 7100; id < 8100; ++id)
        uploadDocument(id);
}
