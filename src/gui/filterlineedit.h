#pragma once

#include "gui/actionlineedit.h"

#include <QRegExp>

class QAction;
class QActionGroup;

/// A filter field with a funnel button whose menu chooses case sensitivity and pattern
/// syntax (plain text, regular expression, wildcards). Emits `filterChanged()` on every
/// text change and every choice in the menu; the consumer builds its `QRegExp` from the
/// text and the two settings. GUI thread only.
class FilterLineEdit : public ActionLineEdit
{
    Q_OBJECT
    Q_PROPERTY(Qt::CaseSensitivity caseSensitivity READ caseSensitivity WRITE setCaseSensitivity)
    Q_PROPERTY(QRegExp::PatternSyntax patternSyntax READ patternSyntax WRITE setPatternSyntax)

public:
    explicit FilterLineEdit(QWidget *parent = nullptr);

    Qt::CaseSensitivity caseSensitivity() const;
    void setCaseSensitivity(Qt::CaseSensitivity sensitivity);
    QRegExp::PatternSyntax patternSyntax() const;
    void setPatternSyntax(QRegExp::PatternSyntax syntax);

signals:
    void filterChanged();

private:
    QAction *m_caseSensitivityAction;
    QActionGroup *m_patternGroup;
};

Q_DECLARE_METATYPE(QRegExp::PatternSyntax)
