/*
 * Looks up the card reader while the dialog is built, hands it to the viewer widget and listens
 * for its cards. The dialog then closes itself from `cardIn`.
 */
#include "trade/cards/readcardform.h"

#include "core/object.h"
#include "trade/cards/card.h"
#include "trade/cards/cardreader.h"
#include "trade/cards/cardreaderform.h"

#include <QVBoxLayout>

void Ui_ReadCardForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ReadCardForm"));
    dialog->resize(475, 296);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    widget = new CardReaderForm(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);
    dialog->setWindowTitle(QCoreApplication::translate("ReadCardForm", "Primakntite karticu čitaču "));
    QMetaObject::connectSlotsByName(dialog);
}

ReadCardForm::ReadCardForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ReadCardForm)
{
    ui->setupUi(this);
    const QList<QObject *> readers = Object::findClass(QStringLiteral("CardReader"));
    // The last reader in the list wins. The lookup happens once, so a reader registered while the
    // prompt is open is not picked up.
    auto *reader = readers.isEmpty() ? nullptr : qobject_cast<CardReader *>(readers.last());
    if (!reader)
        return;
    ui->widget->setCardReader(reader);
    connect(reader, &CardReader::cardIn, this, &ReadCardForm::cardIn);
}

ReadCardForm::~ReadCardForm()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void ReadCardForm::cardIn(Card *card)
{
    // Stored before the check, so the caller finds it once `accept` ends the dialog. A null card
    // or one with id 0 leaves the prompt open.
    this->card = card;
    if (card && card->id() != 0)
        accept();
}
