/*
 * Builds a small framed card panel in code and fills it from a card it does not own. The
 * constructor needs the widgets of setupUi in place before it calls setCard(nullptr) to start out
 * empty. Values are copied into the labels when setCard runs, so a later change to the card shows
 * only after another setCard call. Editing runs a modal CardEditForm; a cancelled edit is undone
 * on the card, and the panel is refilled if it still shows that card.
 */
#include "trade/cards/cardform.h"

#include "gui/modaldialog.h"
#include "trade/cards/card.h"
#include "trade/cards/cardeditform.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Disabled only to draw the caption greyed; setCard sets the enabled state of the values, not
    // of the captions.
    label->setEnabled(false);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QToolButton *iconButton(const QString &objectName, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(icon));
    button->setText(QStringLiteral("..."));
    return button;
}

// An invalid time, such as an unset date, becomes an empty text. The month name follows the
// default locale: 5 March 2024, 14:30 reads "05. March. 2024 14:30" in English.
QString dateText(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    return QLocale().toString(time, QStringLiteral("dd. MMMM. yyyy HH:mm"));
}

} // namespace

void Ui_CardForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CardForm"));
    form->resize(312, 153);
    QFont font = form->font();
    font.setFamily(QStringLiteral("Ubuntu Mono"));
    form->setFont(font);
    form->setWindowIcon(QIcon(QStringLiteral(":/RES/id_card.png")));

    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(form);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setStyleSheet(QStringLiteral("border: 1px solid lightgray;\nborder-radius: 20px;"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);

    grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    vendorName = new QLabel(frame);
    vendorName->setObjectName(QStringLiteral("vendorName"));
    grid->addWidget(caption(QCoreApplication::translate("CardForm", "   Izdavalac:"), frame), 0, 0);
    grid->addWidget(vendorName, 0, 1);

    auto *row = new QHBoxLayout;
    type = new QToolButton(frame);
    type->setObjectName(QStringLiteral("type"));
    type->setIconSize(QSize(48, 48));
    type->setToolButtonStyle(Qt::ToolButtonIconOnly);
    code = new QLabel(frame);
    code->setObjectName(QStringLiteral("code"));
    QFont codeFont = code->font();
    codeFont.setPointSize(12);
    code->setFont(codeFont);
    code->setAlignment(Qt::AlignCenter);
    code->setWordWrap(true);
    pin = iconButton(QStringLiteral("pin"), QStringLiteral(":/RES/Lock.png"), frame);
    edit = iconButton(QStringLiteral("edit"), QStringLiteral(":/RES/Edit.png"), frame);
    row->addWidget(type);
    row->addWidget(code, 100);
    row->addWidget(pin);
    row->addWidget(edit);
    grid->addLayout(row, 2, 0, 1, 2);

    subjectName = new QLabel(frame);
    subjectName->setObjectName(QStringLiteral("subjectName"));
    QFont bold = subjectName->font();
    bold.setBold(true);
    subjectName->setFont(bold);
    grid->addWidget(caption(QCoreApplication::translate("CardForm", "Vlasnik:"), frame), 3, 0);
    grid->addWidget(subjectName, 3, 1);

    name = new QLabel(frame);
    name->setObjectName(QStringLiteral("name"));
    grid->addWidget(caption(QCoreApplication::translate("CardForm", "Naziv:"), frame), 5, 0);
    grid->addWidget(name, 5, 1);

    validTo = new QLabel(frame);
    validTo->setObjectName(QStringLiteral("validTo"));
    grid->addWidget(caption(QCoreApplication::translate("CardForm", "Vazi do:"), frame), 8, 0);
    grid->addWidget(validTo, 8, 1);

    // The frame's style sheet has no selector, so its border would reach the labels and buttons
    // inside. This pass clears it there and must come after the last child is made, captions
    // included.
    for (QWidget *child : frame->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(child) || qobject_cast<QToolButton *>(child))
            child->setStyleSheet(QStringLiteral("border:none;"));
    }
    // Connects by object name: the button named "edit" reaches on_edit_clicked only through that
    // name, and it has to exist by now.
    QMetaObject::connectSlotsByName(form);
}

CardForm::CardForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_CardForm)
{
    ui->setupUi(this);
    ui->pin->hide();
    setCard(nullptr);
}

CardForm::~CardForm()
{
    // Frees only the struct of pointers; the widgets are children of the form and go with it.
    delete ui;
}

void CardForm::setCard(Card *card)
{
    m_card = card;
    const QList<QWidget *> values { ui->type, ui->code, ui->name, ui->vendorName, ui->subjectName, ui->validTo };
    if (!card) {
        for (QLabel *label : { ui->code, ui->name, ui->vendorName, ui->subjectName, ui->validTo })
            label->clear();
        ui->validTo->setToolTip(QString());
        ui->edit->setEnabled(false);
        ui->pin->setEnabled(false);
        for (QWidget *widget : values)
            widget->setEnabled(false);
        return;
    }
    ui->code->setText(card->code());
    ui->name->setText(card->name());
    ui->subjectName->setText(card->subjectName());
    ui->vendorName->setText(card->vendorName());
    ui->validTo->setText(dateText(card->validUntil()));
    ui->validTo->setToolTip(dateText(card->validFrom()));
    // A type other than exactly "barcode", such as "mifare", gets the identity card icon.
    const bool barcode = card->type() == QLatin1String("barcode");
    ui->type->setIcon(QIcon(barcode ? QStringLiteral(":/RES/barcode.png") : QStringLiteral(":/RES/id_card.png")));
    // Editing stays possible while the card is out of range; the value widgets below follow
    // present instead.
    ui->edit->setEnabled(true);
    ui->pin->setEnabled(!card->pin().isEmpty());
    ui->grid->setEnabled(card->present);
    for (QWidget *widget : values)
        widget->setEnabled(card->present);
}

void CardForm::on_edit_clicked()
{
    if (!m_card) {
        qCritical() << objectName() << "Kartica nije pronadjena";
        return;
    }
    // The modal loop goes on handling events, so m_card may be another card by the time the dialog
    // closes. The local pointer keeps revert and the final comparison on the card that was edited.
    Card *card = m_card;
    auto *editor = new CardEditForm;
    editor->setWindowTitle(tr("Izmjena podataka o kartici"));
    editor->setCard(card);
    editor->adjustSize();
    if (ModalDialog::exec(editor) == QDialog::Accepted) {
        qInfo() << objectName() << "Korisnik izmijenio podatke o kartici";
    } else {
        // A holder picked in the editor is applied to the card at once, so leaving without Save
        // has to undo it here.
        card->revert();
        qWarning() << objectName() << "Korisnik odustao od izmjene kartice";
    }
    delete editor;
    if (m_card == card)
        setCard(card);
}
