#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/document.h"

#include <QJsonArray>
#include <QMap>

/// A table of documents: id, type, date, description, status and total. Other components
/// find a model by the name it was registered under (`registerModel`); the registry does
/// not own the models, which live until the application quits. Models and registry are
/// used on the GUI thread; `loadJson` called from another thread runs on the model's.
class DocumentModel : public SyncTableTemplate<Document>
{
    Q_OBJECT

public:
    explicit DocumentModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// Stores `model` under `name`, replacing the one stored before.
    static void registerModel(const QString &name, DocumentModel *model);
    /// The model stored under `name`, or null.
    static DocumentModel *registeredModel(const QString &name);
    static void unregisterModel(const QString &name);

    static QMap<QString, DocumentModel *> modelMap;

public slots:
    /// Replaces the documents with those built from the array's objects, by id (a later
    /// element of the same id wins). From another thread, the call waits for the model's
    /// thread to do it.
    void loadJson(QJsonArray ja);

protected:
    /// Runs `sql` (with the values `bind` gives) and makes a document of every row, in the
    /// result's order; false when the query fails (its error in `error`).
    static bool selectDocuments(const QString &sql, const QVariantList &bind, QList<Document *> &documents,
                                QString *error);
    /// `documents` by id; of two with the same id the later stays.
    static QMap<int, Record *> byId(const QList<Document *> &documents);
};
