#pragma once

#include "gui/modaldialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

/// Small hands for driving the administration screens in tests. Main thread only.
namespace AdminForms {

/// Clicks the push button `name` inside `parent` (the editor and the property page both
/// have an "insert", so the page is named).
inline bool click(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        return false;
    button->click();
    return true;
}

inline QStringList tabTitles(const QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

/// The tree under `item` as "text(child,child)", children in text order.
inline QString tree(const QStandardItem *item)
{
    QStringList children;
    for (int row = 0; row < item->rowCount(); ++row)
        children << tree(item->child(row));
    children.sort();
    return children.isEmpty() ? item->text() : item->text() + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

/// Answers every message box by clicking the button with the text `answer`, and records
/// the boxes' titles; the default runner comes back when it goes.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(const QString &answer)
    {
        ModalDialog::setRunner([this, answer](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return int(QDialog::Rejected);
            titles << box->windowTitle();
            texts << box->informativeText();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
            return box->result();
        });
    }
    ~MessageBoxAnswer() { ModalDialog::setRunner(nullptr); }

    QStringList titles;
    QStringList texts;
};

} // namespace AdminForms
