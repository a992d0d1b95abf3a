#pragma once

#include <QWidget>

class Card;
class CardForm;
class CardReader;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

/// The widgets of `CardReaderForm`, built in code.
class Ui_CardReaderForm
{
public:
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

    QHBoxLayout *horizontalLayout = nullptr;
    QGroupBox *group = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *time = nullptr;
    QToolButton *test = nullptr;
    QGridLayout *gridLayout = nullptr;
    CardForm *cardForm = nullptr;
};

/// Puts one card reader on screen: a group box titled with the reader's name showing the
/// card the reader reported last (in or out of range), the time of the last change and the
/// number of cards in range. Created from the configuration and pointed at its reader with
/// `setViewee`; the reader is owned elsewhere. GUI thread only.
class CardReaderForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit CardReaderForm(QWidget *parent = nullptr);
    ~CardReaderForm() override;

    Ui_CardReaderForm *ui = nullptr;

signals:
    void testCard(const QString &code);

public slots:
    void setViewee(const QString &path);
    void cardIn(Card *card);
    void cardOut(Card *card);
    void inRangeChanged(int inRange);
    /// Follows `reader` from now on; connections made earlier stay.
    void setCardReader(CardReader *reader);

private slots:
    /// Asks for a code by hand and hands it to the reader as if it had been read.
    void on_test_clicked();
};
