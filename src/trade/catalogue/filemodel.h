#pragma once

#include "trade/catalogue/file.h"
#include "trade/catalogue/recordstoretemplate.h"

/// The process-wide store of table "file", contents included, for lookups by id (item
/// pictures, the synchroniser's pulls). It has no columns: nothing displays it. Made
/// without a parent on the GUI thread, loaded once, lives until the process ends.
class FileModel : public RecordStoreTemplate<File>
{
    Q_OBJECT

public:
    explicit FileModel(QObject *parent = nullptr);
    ~FileModel() override;

    static FileModel *instance();
    static FileModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void loadTable();

public slots:
    /// Merges file rows as they come (the content is not decoded, nothing is written to
    /// disk); `replace` deletes the held rows `array` lacks.
    void loadJson(QJsonArray array, bool replace);
};
