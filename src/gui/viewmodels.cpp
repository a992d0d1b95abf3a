#include "gui/viewmodels.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

bool ViewModels::show(QAbstractItemView *view, QAbstractItemModel *model)
{
    // A view whose model was destroyed shows an empty stand-in, never the freed pointer.
    if (!view || view->model() == model)
        return false;
    QItemSelectionModel *previous = view->selectionModel();
    view->setModel(model);
    if (previous && previous != view->selectionModel() && previous->parent() == view)
        delete previous;
    return true;
}
