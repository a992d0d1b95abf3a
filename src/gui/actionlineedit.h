#pragma once

#include "gui/lineedit.h"

/// A `LineEdit` under its own class name, for fields to which a form adds its own buttons
/// (actions); the style sheet sizes it by that name. GUI thread only.
class ActionLineEdit : public LineEdit
{
    Q_OBJECT

public:
    explicit ActionLineEdit(QWidget *parent = nullptr);
};
