/*
 * Adds an options menu to a line edit and reports text and option changes through one signal,
 * filterChanged. The menu's actions are the only store of the two settings: the getters read which
 * action is checked, and the setters check one.
 */
#include "filterlineedit.h"

#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

FilterLineEdit::FilterLineEdit(QWidget *parent)
    : ActionLineEdit(parent)
    , m_patternGroup(new QActionGroup(this))
{
    connect(this, &QLineEdit::textChanged, this, &FilterLineEdit::filterChanged);

    auto *menu = new QMenu(this);
    m_caseSensitivityAction = menu->addAction(tr("Razlikuj mala i velika slova"));
    m_caseSensitivityAction->setCheckable(true);
    // toggled also fires when setCaseSensitivity changes the state from code.
    connect(m_caseSensitivityAction, &QAction::toggled, this, &FilterLineEdit::filterChanged);

    menu->addSeparator();
    m_patternGroup->setExclusive(true);
    const struct
    {
        const char *text;
        QRegExp::PatternSyntax syntax;
    } patterns[] = {
        {QT_TR_NOOP("Tekst"), QRegExp::FixedString},
        {QT_TR_NOOP("Regularni izraz"), QRegExp::RegExp2},
        {QT_TR_NOOP("Specijalni znaci"), QRegExp::Wildcard},
    };
    for (const auto &pattern : patterns) {
        QAction *action = menu->addAction(tr(pattern.text));
        action->setCheckable(true);
        // The syntax travels with its action, so patternSyntax and setPatternSyntax need no table
        // of their own.
        action->setData(int(pattern.syntax));
        m_patternGroup->addAction(action);
    }
    // The first action is FixedString, so one syntax is checked from the start.
    m_patternGroup->actions().first()->setChecked(true);
    // triggered answers a choice in the menu, not setChecked, so setPatternSyntax emits no
    // filterChanged.
    connect(m_patternGroup, &QActionGroup::triggered, this, &FilterLineEdit::filterChanged);

    auto *options = new QToolButton;
    options->setObjectName(QStringLiteral("filterOptions"));
    options->setCursor(Qt::ArrowCursor);
    // A click on the funnel leaves the keyboard focus in the text field.
    options->setFocusPolicy(Qt::NoFocus);
    options->setStyleSheet(QStringLiteral("* { border: none; }"));
    options->setIcon(QIcon(QStringLiteral(":/RES/Funnel.png")));
    options->setMenu(menu);
    options->setPopupMode(QToolButton::InstantPopup);
    auto *optionsAction = new QWidgetAction(this);
    // The widget action takes ownership of the button, which was created without a parent.
    optionsAction->setDefaultWidget(options);
    addAction(optionsAction, LeadingPosition);
}

Qt::CaseSensitivity FilterLineEdit::caseSensitivity() const
{
    return m_caseSensitivityAction->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FilterLineEdit::setCaseSensitivity(Qt::CaseSensitivity sensitivity)
{
    m_caseSensitivityAction->setChecked(sensitivity == Qt::CaseSensitive);
}

QRegExp::PatternSyntax FilterLineEdit::patternSyntax() const
{
    if (QAction *checked = m_patternGroup->checkedAction())
        return QRegExp::PatternSyntax(checked->data().toInt());
    return QRegExp::FixedString;
}

// A syntax the menu lacks, such as QRegExp::RegExp, leaves the choice as it was.
void FilterLineEdit::setPatternSyntax(QRegExp::PatternSyntax syntax)
{
    for (QAction *action : m_patternGroup->actions()) {
        if (action->data().toInt() == int(syntax)) {
            action->setChecked(true);
            return;
        }
    }
}
