#include "trade/documents/opendocumentmodel.h"

#include "core/activemask.h"

OpenDocumentModel::OpenDocumentModel(QObject *parent)
    : DocumentModel(parent)
{
}

void OpenDocumentModel::setCurrent(Document *document)
{
    if (!document)
        return;
    const int id = document->id();
    if (!map.contains(id)) {
        if (document->status() == QLatin1String("open")) {
            add(document, true);
        } else {
            qDebug() << objectName() << "Novi dokument je iz druge forme, cuvam tekuci id " << id;
            if (m_current)
                m_reuse.append(m_current);
        }
    }
    qDebug() << objectName() << "postavljen tekuci dokument" << id << document->description();
    m_current = document;
    emit currentChanged(document);
}

void OpenDocumentModel::setCurrentRow(int row)
{
    if (Document *document = at(row))
        setCurrent(document);
}

void OpenDocumentModel::newDocument()
{
    auto *document = new Document;
    document->init();
    document->dbSave();
    setCurrent(document);
}

bool OpenDocumentModel::saveCurrent()
{
    if (!m_current)
        return false;
    const bool unsaved = m_current->id() == 0;
    if (!m_current->dbSave())
        return false;
    // A document made current while unsaved is listed already.
    if (unsaved && !rows.contains(m_current))
        add(m_current, false);
    else if (unsaved)
        map.insert(m_current->id(), m_current);
    return true;
}

void OpenDocumentModel::nextDocument()
{
    if (m_reuse.isEmpty()) {
        newDocument();
        return;
    }
    setCurrent(m_reuse.takeLast());
}

void OpenDocumentModel::forgetCurrent()
{
    // The model may have freed it: nobody may reach it through `current` any more.
    m_reuse.removeAll(m_current);
    m_current = nullptr;
}

void OpenDocumentModel::deleteCurrent()
{
    if (!m_current)
        return;
    if (deleteId(m_current->id()))
        forgetCurrent();
}

void OpenDocumentModel::removeCurrent()
{
    if (!m_current)
        return;
    const int id = m_current->id();
    if (!map.contains(id)) {
        qDebug() << objectName() << "Remove row from model";
        qCritical() << "ID nije pronadjen za brisanje " << id;
        return;
    }
    removeId(id);
    forgetCurrent();
}

void OpenDocumentModel::load(QString where)
{
    qDebug() << objectName() << "Učitavanje nezavrsenih dokumenata";
    QList<Document *> documents;
    QString error;
    if (!selectDocuments(QStringLiteral("SELECT * FROM document where ") + where
                             + QStringLiteral(" AND status = 'open' and active = ? ORDER BY id DESC"),
                         { ActiveMask::value() }, documents, &error)) {
        qCritical() << objectName() << "Greska ucitavanja nezavrsenih dokumenata" << error;
        return;
    }
    for (Document *document : qAsConst(documents)) {
        if (document->status() == QLatin1String("open") && qAbs(document->total()) <= 1e-12)
            m_reuse.prepend(document);
    }
    QList<Document *> before;
    for (Record *record : qAsConst(rows))
        before << static_cast<Document *>(record);
    setMap(byId(documents));
    // Documents of the earlier load that the new one does not hold are gone.
    for (Document *document : qAsConst(before)) {
        if (rows.contains(document))
            continue;
        m_reuse.removeAll(document);
        if (m_current == document)
            m_current = nullptr;
    }
}
