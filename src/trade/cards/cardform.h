#pragma once

#include <QWidget>

class Card;
class QFrame;
class QGridLayout;
class QLabel;
class QToolButton;

/// The widgets of `CardForm`, built in code.
class Ui_CardForm
{
public:
    void setupUi(QWidget *form);

    QFrame *frame = nullptr;
    QGridLayout *grid = nullptr;
    QLabel *vendorName = nullptr;
    QToolButton *type = nullptr;
    QLabel *code = nullptr;
    QToolButton *pin = nullptr;
    QToolButton *edit = nullptr;
    QLabel *subjectName = nullptr;
    QLabel *name = nullptr;
    QLabel *validTo = nullptr;
};

/// A compact view of one card: its type icon, code, holder, vendor, name and validity,
/// greyed out while no reader holds the card in range, with a button that edits the card
/// in a `CardEditForm`. The card belongs to the card model; the view only points at it.
/// GUI thread only.
class CardForm : public QWidget
{
    Q_OBJECT

public:
    explicit CardForm(QWidget *parent = nullptr);
    ~CardForm() override;

    Card *card() const { return m_card; }
    Ui_CardForm *ui = nullptr;

public slots:
    /// Shows `card`, or an empty view for none.
    void setCard(Card *card);
    void on_edit_clicked();

private:
    Card *m_card = nullptr;
};
