#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

/// A passive imitation of a customer text display: one large light-on-black text field and
/// an edit button that is wired to nothing. Not configurable; GUI thread only.
class DisplayForm : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayForm(QWidget *parent = nullptr);

    QLabel *text() const { return m_text; }
    QToolButton *edit() const { return m_edit; }

private:
    QLabel *m_text = nullptr;
    QToolButton *m_edit = nullptr;
};
