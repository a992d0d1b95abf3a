#pragma once

#include <QDialog>

class Card;
class CardReaderForm;
class QVBoxLayout;

/// The widgets of `ReadCardForm`, built in code.
class Ui_ReadCardForm
{
public:
    void setupUi(QDialog *dialog);

    QVBoxLayout *verticalLayout = nullptr;
    CardReaderForm *widget = nullptr;
};

/// A modal prompt that waits for a card: it shows a viewer of the last registered card
/// reader and accepts itself as soon as that reader reports a card in range; the caller
/// reads `card` afterwards. With no reader it can only be cancelled. Built in code by the
/// screen that needs a card; GUI thread only.
class ReadCardForm : public QDialog
{
    Q_OBJECT

public:
    explicit ReadCardForm(QWidget *parent = nullptr);
    ~ReadCardForm() override;

    /// The card that closed the prompt; null until one came.
    Card *card = nullptr;
    Ui_ReadCardForm *ui = nullptr;

private:
    void cardIn(Card *card);
};
