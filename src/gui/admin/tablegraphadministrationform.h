#pragma once

#include <QWidget>

class QStandardItemModel;
namespace Ui {
class TableGraphAdministrationForm;
}

/// The "Graph" page of a table's administration window: one layer of the table's "_graph"
/// companion (rows of parent and child ids) shown as a tree of the table's row names under
/// a root "/". The layer is chosen or typed in the "layer" combo box; every change of its
/// text loads that layer. Dragging nodes changes only what is shown. GUI thread only; the
/// queries run on the default connection.
class TableGraphAdministrationForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName WRITE setTableName NOTIFY tableNameChanged)
    Q_PROPERTY(QString layer READ layer WRITE setLayer NOTIFY layerChanged)

public:
    explicit TableGraphAdministrationForm(QWidget *parent = nullptr);
    ~TableGraphAdministrationForm() override;

    QString tableName() const { return m_tableName; }
    QString layer() const { return m_layer; }
    QStandardItemModel *treeModel() const { return m_treeModel; }

public slots:
    /// Binds the page to `tableName`'s graph companion once and lists its layers; a table
    /// without one disables the page.
    void setTableName(QString tableName);
    void setLayer(QString layer);
    void loadRelationLayer(QString layer);

signals:
    void tableNameChanged(QString tableName);
    void layerChanged(QString layer);

private:
    Ui::TableGraphAdministrationForm *ui;
    QStandardItemModel *m_treeModel = nullptr;
    QString m_tableName;
    QString m_layer;
};
