/*
 * Builds the panel for one card reader and ties it to that reader. `setViewee` looks an object up
 * by its path and checks its class, and `setCardReader` then makes the connections in both
 * directions. Reader signals refresh the label and the card view; a code typed by hand travels
 * back through `testCard` to the reader's `checkCode`. The slots write straight into the widgets,
 * so `setupUi` has to run first, which the constructor sees to.
 */
#include "trade/cards/cardreaderform.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "gui/modaldialog.h"
#include "trade/cards/cardform.h"
#include "trade/cards/cardreader.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

void Ui_CardReaderForm::setupUi(QWidget *form)
{
    // A name given earlier is kept; the default matters because the log lines of `setViewee` begin
    // with it.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CardReaderForm"));
    form->resize(554, 281);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    group = new QGroupBox(form);
    group->setObjectName(QStringLiteral("group"));
    QFont font = group->font();
    font.setWeight(QFont::Normal);
    group->setFont(font);
    verticalLayout_3 = new QVBoxLayout(group);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(3, 0, 3, 0);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(2, 2, 2, 0);
    time = new QLabel(group);
    time->setObjectName(QStringLiteral("time"));
    time->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    test = new QToolButton(group);
    test->setObjectName(QStringLiteral("test"));
    test->setFocusPolicy(Qt::NoFocus);
    test->setStyleSheet(QStringLiteral("max-width:24;\nmax-height:24;\nmin-width:16;\nmin-height:16;"));
    test->setIcon(QIcon(QStringLiteral(":/RES/keyboard.png")));
    test->setIconSize(QSize(32, 32));
    horizontalLayout_2->addWidget(time);
    horizontalLayout_2->addWidget(test);
    verticalLayout_3->addLayout(horizontalLayout_2);

    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    cardForm = new CardForm(group);
    cardForm->setObjectName(QStringLiteral("cardForm"));
    cardForm->setMaximumSize(500, 200);
    gridLayout->addWidget(cardForm, 0, 0);
    verticalLayout_3->addLayout(gridLayout);
    // Stretch factors 1 and 100 give the card row nearly all the height, the header row only what
    // it needs.
    verticalLayout_3->setStretch(0, 1);
    verticalLayout_3->setStretch(1, 100);
    horizontalLayout->addWidget(group);

    retranslateUi(form);
    // Ties `on_test_clicked` to the child named "test". The object name and the slot name must
    // change together, and the call must come after the children exist.
    QMetaObject::connectSlotsByName(form);
}

void Ui_CardReaderForm::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("CardReaderForm", "Form"));
    // This placeholder stays until `setCardReader` puts the reader's name there; running
    // `retranslateUi` again would bring it back.
    group->setTitle(QCoreApplication::translate("CardReaderForm", "Forma nije konfigurisana!"));
    time->setText(QString());
    test->setText(QCoreApplication::translate("CardReaderForm", "..."));
}

CardReaderForm::CardReaderForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_CardReaderForm)
{
    ui->setupUi(this);
    // Manual entry stays out of reach until someone shows the button through the public `ui`.
    ui->test->hide();
}

CardReaderForm::~CardReaderForm()
{
    // Frees only the struct of pointers; the widgets are children of the form and go with it.
    delete ui;
}

void CardReaderForm::setViewee(const QString &path)
{
    QObject *object = Object::findObject(path);
    if (!object) {
        qCritical() << objectName() << ": " << path << " nije pronadjen";
        return;
    }
    // The class is tested before the cast so that a wrong object leaves a log line; a null cast
    // alone would be ignored silently by `setCardReader`.
    if (!Object::passesClassTest(object, QStringLiteral("CardReader"))) {
        qCritical() << objectName() << ": " << object->objectName() << " nije klase CardReader,";
        return;
    }
    setCardReader(qobject_cast<CardReader *>(object));
}

void CardReaderForm::setCardReader(CardReader *reader)
{
    if (!reader)
        return;
    ui->group->setTitle(reader->objectName());
    // Qt drops these connections when either side is destroyed, so no pointer to the reader is
    // kept.
    connect(reader, &CardReader::inRangeChanged, this, &CardReaderForm::inRangeChanged);
    connect(reader, &CardReader::cardIn, this, &CardReaderForm::cardIn);
    connect(reader, &CardReader::cardOut, this, &CardReaderForm::cardOut);
    connect(this, &CardReaderForm::testCard, reader, &CardReader::checkCode);
}

void CardReaderForm::inRangeChanged(int inRange)
{
    // The time is taken when the signal arrives, giving for example "14:03:27, Broj kartica u
    // polju: 2".
    ui->time->setText(SystemClock::now().toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                      + QStringLiteral(", Broj kartica u polju: ") + QString::number(inRange));
}

void CardReaderForm::cardIn(Card *card)
{
    ui->cardForm->setCard(card);
}

void CardReaderForm::cardOut(Card *card)
{
    ui->cardForm->setCard(card);
}

void CardReaderForm::on_test_clicked()
{
    QInputDialog input(this);
    input.setWindowTitle(tr("QInputDialog::testInput()"));
    input.setLabelText(tr("Tekst:"));
    input.setTextEchoMode(QLineEdit::Normal);
    input.setTextValue(QString());
    if (ModalDialog::exec(&input) != QDialog::Accepted)
        return;
    const QString code = input.textValue();
    // Cancelling or leaving the field empty sends nothing. The text is not trimmed, so surrounding
    // spaces reach the reader as part of the code.
    if (!code.isEmpty())
        emit testCard(code);
}
