#pragma once

#include <QDialog>

class Card;
class CardModel;
class ModelComboBox;
class QDataWidgetMapper;
class QDateTimeEdit;
class QLineEdit;
class QModelIndex;
class QSortFilterProxyModel;
class QToolButton;
class SubjectModel;

/// The widgets of `CardEditForm`, built in code.
class Ui_CardEditForm
{
public:
    void setupUi(QDialog *dialog);

    QLineEdit *type = nullptr;
    QLineEdit *code = nullptr;
    ModelComboBox *vendor = nullptr;
    ModelComboBox *subject = nullptr;
    QLineEdit *name = nullptr;
    QDateTimeEdit *validFrom = nullptr;
    QDateTimeEdit *validUntil = nullptr;
    QToolButton *cancel = nullptr;
    QToolButton *save = nullptr;
};

/// The modal editor of one card: type, code, vendor, holder, name and validity, mapped to
/// the card's row of the card model, with Save (writes the fields and saves the card) and
/// Cancel (leaves the card's pending changes to the caller). Made for one edit by whoever
/// edits the card; GUI thread only.
class CardEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit CardEditForm(QWidget *parent = nullptr);
    ~CardEditForm() override;

    /// Binds the fields to `card`'s row of the card model; none leaves no row current.
    void setCard(Card *card);
    Card *card() const { return m_card; }

    Ui_CardEditForm *ui = nullptr;

public slots:
    /// A holder picked from the completion list becomes the card's holder at once.
    void subjectActivated(const QModelIndex &index);
    void vendorActivated(int row);
    void on_save_clicked();
    void on_cancel_clicked();

private:
    Card *m_card = nullptr;
    CardModel *m_cards = nullptr;
    SubjectModel *m_subjects = nullptr;
    QDataWidgetMapper *m_mapper = nullptr;
    QSortFilterProxyModel *m_vendors = nullptr;
};
