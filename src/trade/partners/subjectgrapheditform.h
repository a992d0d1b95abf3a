#pragma once

#include <QWidget>

namespace Ui {
class SubjectGraphEditForm;
}

/// The editing form of one subject relation; so far an empty form that nothing opens.
/// GUI thread; owned by its parent widget.
class SubjectGraphEditForm : public QWidget
{
    Q_OBJECT

public:
    explicit SubjectGraphEditForm(QWidget *parent = nullptr);
    ~SubjectGraphEditForm() override;

private:
    Ui::SubjectGraphEditForm *ui;
};
