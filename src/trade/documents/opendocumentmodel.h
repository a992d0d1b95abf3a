#pragma once

#include "trade/documents/documentmodel.h"

/// The open (parked) documents of this installation and the one being edited, the current
/// document, which the sales screen switches between. Empty open documents are kept on a
/// reuse list so that a new sale takes one of them before a new row is made. The current
/// document is not owned through `current`; the model holds its rows as every document
/// model does. GUI thread.
class OpenDocumentModel : public DocumentModel
{
    Q_OBJECT
    Q_PROPERTY(Document *current READ current WRITE setCurrent NOTIFY currentChanged)

public:
    explicit OpenDocumentModel(QObject *parent = nullptr);

    /// The document being edited; null before one is set and after it was deleted or
    /// removed from the model.
    Document *current() const { return m_current; }
    /// Makes `document` current; an open one joins the rows at the front, one from another
    /// form puts the current one on the reuse list.
    void setCurrent(Document *document);
    void setCurrentRow(int row);

signals:
    void currentChanged(Document *document);

public slots:
    /// Replaces the rows with this installation's open documents that match `where`.
    /// `where` is SQL written by the configuration or the code, never typed input: it goes
    /// into the statement as it is.
    void load(QString where);
    void load() { load(QStringLiteral("(1=1)")); }
    /// Saves the current document; a first save lists it unless it is listed already.
    bool saveCurrent();
    /// Makes, initialises, saves and makes current a new document.
    void newDocument();
    /// Makes the last document of the reuse list current, or a new one.
    void nextDocument();
    /// Deletes the current document from the database and the model.
    void deleteCurrent();
    /// Takes the current document out of the model without touching the database.
    void removeCurrent();

private:
    void forgetCurrent();

    Document *m_current = nullptr;
    QList<Document *> m_reuse;
};
