#pragma once

class QAbstractItemModel;
class QAbstractItemView;

/// Attaching models to item views. A view follows the signals of the model it shows, so a
/// screen that repaints itself gives a view a model only when it is another one: attaching
/// drops the selection and lays out and measures every row again. GUI thread only.
class ViewModels
{
public:
    /// Shows `model` in `view` unless the view shows it already; true when it was attached.
    /// The selection model the view made for the previous model goes with it (a view keeps
    /// the selection models it made until it is destroyed).
    static bool show(QAbstractItemView *view, QAbstractItemModel *model);
};
