#pragma once

#include "gui/genericwidget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QModelIndex;
class QStringListModel;
namespace Ui {
class ObjectExplorer;
}

/// The diagnostic tool window that lists every registered object ("name path (Class)"),
/// narrowed by a filter text, and shows the object inspector of the selected one beside
/// the list. The list is a snapshot taken at each filter change. A window of its own,
/// hidden (not deleted) by "Close". GUI thread only; it relies on the registry holding
/// only live objects.
class ObjectExplorer : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ObjectExplorer(QWidget *parent = nullptr);
    ~ObjectExplorer() override;

    GenericWidget *currentInspector() const { return inspector; }

public slots:
    void onObjekatChanged(const QModelIndex &current);
    void on_filter_textChanged(const QString &text);
    void on_toolButton_clicked();

private:
    Ui::ObjectExplorer *ui;
    QPointer<GenericWidget> inspector;
    QStringListModel *listModel;
    /// For each shown line, the registry path of its object.
    QStringList registryPaths;
    QStringList lines;
};
