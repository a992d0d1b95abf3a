#pragma once

#include "web/webreader.h"

/// Sends stored sales documents, one at a time, with their payments and lines to the
/// back-office document parser as a form field "jsonpost" holding the JSON array. A tool
/// created and called by slot name; every outcome is only logged.
class DocumentUploader : public WebReader
{
    Q_OBJECT
    /// The parser's address; its path is "/pos/parsedocs".
    Q_PROPERTY(QString endpoint MEMBER m_endpoint)

public:
    Q_INVOKABLE explicit DocumentUploader(QObject *parent = nullptr);

public slots:
    /// Uploads document `id` and waits for the answer; true when the parser accepted it.
    bool uploadDocument(int id);
    /// Uploads the documents 7100 to 8099 in turn; `data` is not used.
    void postJson(QByteArray data);

private:
    QString m_endpoint = QStringLiteral("http://127.0.0.1/pos/parsedocs");
};
