#pragma once

#include <QWidget>

class QLineEdit;

/// A search field for cards, so far without behaviour: one line edit `lineEdit`.
/// GUI thread only.
class CardSearchForm : public QWidget
{
    Q_OBJECT

public:
    explicit CardSearchForm(QWidget *parent = nullptr);

    QLineEdit *lineEdit = nullptr;
};
