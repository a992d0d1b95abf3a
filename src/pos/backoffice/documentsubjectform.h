#pragma once

#include <QWidget>

/// An empty form kept for the documents' partners; it has no controls yet.
class DocumentSubjectForm : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentSubjectForm(QWidget *parent = nullptr);
};
