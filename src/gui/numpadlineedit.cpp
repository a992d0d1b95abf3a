#include "numpadlineedit.h"

#include "gui/modaldialog.h"
#include "gui/numpadform.h"

#include <QAction>
#include <QIcon>

NumpadLineEdit::NumpadLineEdit(QWidget *parent)
    : LineEdit(parent)
{
    setTitle(tr("Unesite vrijednost"));
    // After Return the whole text is selected, so the next key replaces it.
    connect(this, &QLineEdit::returnPressed, this, &QLineEdit::selectAll);
    QAction *calculator = addAction(QIcon(QStringLiteral(":/RES/Calculator.png")), TrailingPosition);
    calculator->setObjectName(QStringLiteral("calculator"));
    connect(calculator, &QAction::triggered, this, &NumpadLineEdit::showNumpad);
    setAlignment(Qt::AlignRight);
}

bool NumpadLineEdit::event(QEvent *event)
{
    return LineEdit::event(event);
}

void NumpadLineEdit::showNumpad()
{
    if (isReadOnly())
        return;
    auto *numpad = new NumpadForm;
    numpad->setWindowTitle(m_title);
    numpad->setNumber(text());
    // Modal to this field's window only: the window of critical lines stays closable.
    ModalDialog::exec(numpad, this);
    if (!numpad->enteredNumber.isEmpty()) {
        setText(numpad->enteredNumber);
        if (m_appendReturn)
            emit returnPressed();
    }
    delete numpad;
    // Also after a cancel: the form treats the field as left either way.
    emit editingFinished();
}

int NumpadLineEdit::intValue()
{
    return text().toInt(nullptr, 10);
}

double NumpadLineEdit::doubleValue()
{
    return text().toDouble();
}

void NumpadLineEdit::setTitle(QString title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void NumpadLineEdit::setAppendReturn(bool appendReturn)
{
    if (m_appendReturn == appendReturn)
        return;
    m_appendReturn = appendReturn;
    emit appendReturnChanged(appendReturn);
}
