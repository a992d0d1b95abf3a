#pragma once

#include <QWidget>

class QVBoxLayout;
class TableView;

/// The presence list: who is inside now, as the access centre's presence model holds it,
/// in a table that exports to a workbook from its context menu. Create the centre before
/// this form; the form only shows the centre's model. GUI thread only.
class AccessCenterForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit AccessCenterForm(QWidget *parent = nullptr);

    TableView *table() const { return m_table; }

private:
    QVBoxLayout *m_layout = nullptr;
    TableView *m_table = nullptr;
};
