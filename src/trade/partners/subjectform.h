#pragma once

#include <QModelIndex>
#include <QWidget>

class QSqlTableModel;

namespace Ui {
class SubjectForm;
}

/// A browsing widget: the subjects' names beside the clicked subject's rows of the
/// generic `property` table. Both tables are read, and edited in place with Qt's defaults,
/// through SQL table models on the GUI thread's connection; the subject list is read once.
/// GUI thread; owned by its parent widget.
class SubjectForm : public QWidget
{
    Q_OBJECT

public:
    explicit SubjectForm(QWidget *parent = nullptr);
    ~SubjectForm() override;

public slots:
    void subjectSelected(const QModelIndex &index);

private:
    /// Rows of `property` that belong to subject `id`; "table" and "key" are reserved
    /// words, so they go in quoted.
    QString propertyFilter(int id) const;

    Ui::SubjectForm *ui;
    QSqlTableModel *m_properties;
    QSqlTableModel *m_subjects;
};
