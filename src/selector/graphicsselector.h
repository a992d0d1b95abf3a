#pragma once

#include <QGraphicsView>

/// The clickable plan of areas and places. For now only the empty view: the main window
/// shows one as its first central widget (named "widget"), and configuration rows may
/// create it by class name; the plan, picking and designer mode come with the selector's
/// own work. GUI thread.
class GraphicsSelector : public QGraphicsView
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit GraphicsSelector(QWidget *parent = nullptr);
};
