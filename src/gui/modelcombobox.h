#pragma once

#include <QComboBox>

/// A combo box over a record model whose column 0 holds each row's record id; it selects
/// and reports entries by that id, whichever column it shows. Created in code by the form
/// that uses it; GUI thread only.
class ModelComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int currentId READ currentId WRITE setCurrentId NOTIFY currentIdChanged)

public:
    explicit ModelComboBox(QWidget *parent = nullptr);

    /// The id in column 0 of the current row; 0 without a model, a current row or a number.
    int currentId() const;

public slots:
    /// Makes the one row holding `id` current; 0, an unknown id or one held by several rows
    /// leave no current entry. Emits nothing.
    void setCurrentId(int id);
    /// For forms that want `currentIdChanged` on every change of the current row.
    void notifyCurrentId();

signals:
    void currentIdChanged(int currentId);
};
