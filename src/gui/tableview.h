#pragma once

#include <QTableView>

#include <functional>

class QUrl;

/// A table view that writes its model's top-level rows into an ".xlsx" workbook (header
/// row, then one row per model row; texts that read as numbers become number cells) and
/// hides the columns without data. Owning forms offer the export through
/// `addExportAction()` or call `exportData()`, and steer it with the dynamic properties
/// "file" (a base name written to the download folder without asking) and "open" (open the
/// saved workbook). Reads the model anew each time; GUI thread only.
class TableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QString saveName READ saveName WRITE setSaveName NOTIFY saveNameChanged)

public:
    using FileOpener = std::function<bool(const QUrl &url)>;

    explicit TableView(QWidget *parent = nullptr);

    QString saveName() const { return m_saveName; }

    /// How a saved workbook is opened; tests replace the desktop's default application. An
    /// empty opener restores it.
    static void setFileOpener(FileOpener opener);

public slots:
    void setSaveName(QString name);
    void addExportAction();
    virtual void exportData();
    void hideEmptyColumns();

signals:
    void saveNameChanged(QString name);

private:
    QString targetPath();
    bool writeWorkbook(const QString &path) const;

    QString m_saveName;
    static FileOpener s_opener;
};
