#pragma once

#include <QWidget>

class QTableView;

/// A table of a subject's cards, so far without behaviour: one table view `tableView`
/// with no model. GUI thread only.
class SubjectCardForm : public QWidget
{
    Q_OBJECT

public:
    explicit SubjectCardForm(QWidget *parent = nullptr);

    QTableView *tableView = nullptr;
};
