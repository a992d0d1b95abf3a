#include "trade/cards/cardeditform.h"

#include "gui/modelcombobox.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QAbstractProxyModel>
#include <QCompleter>
#include <QDataWidgetMapper>
#include <QDateTimeEdit>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemDelegate>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QToolButton>

namespace {

QDateTimeEdit *dateTimeEdit(const QString &objectName, QWidget *parent)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setObjectName(objectName);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("d.M.yyyy. HH:mm"));
    // An open bound shows blank as the edit's lowest value.
    edit->setSpecialValueText(QStringLiteral(" "));
    return edit;
}

/// Keeps an open validity bound open: a date-time edit cannot hold "no date", and writing
/// its lowest value back would give the card a bound in the year 2000 (an unlimited card
/// would be expired after any edit).
class ValidityDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QDateTimeEdit *>(editor);
        if (!edit)
            return QItemDelegate::setEditorData(editor, index);
        const QDateTime value = index.data(Qt::EditRole).toDateTime();
        edit->setDateTime(value.isValid() ? value : edit->minimumDateTime());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QDateTimeEdit *>(editor);
        if (!edit)
            return QItemDelegate::setModelData(editor, model, index);
        const bool open = edit->dateTime() == edit->minimumDateTime();
        model->setData(index, open ? QDateTime() : edit->dateTime());
    }
};

QToolButton *actionButton(const QString &objectName, const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

QLineEdit *lineEdit(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

} // namespace

void Ui_CardEditForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("CardEditForm"));
    dialog->resize(450, 300);
    dialog->setMinimumSize(450, 300);
    dialog->setWindowTitle(QCoreApplication::translate("CardEditForm", "Form"));

    auto *form = new QFormLayout(dialog);
    type = lineEdit(QStringLiteral("type"), dialog);
    code = lineEdit(QStringLiteral("code"), dialog);
    vendor = new ModelComboBox(dialog);
    vendor->setObjectName(QStringLiteral("vendor"));
    subject = new ModelComboBox(dialog);
    subject->setObjectName(QStringLiteral("subject"));
    subject->setEditable(true);
    name = lineEdit(QStringLiteral("name"), dialog);
    validFrom = dateTimeEdit(QStringLiteral("validFrom"), dialog);
    validUntil = dateTimeEdit(QStringLiteral("validUntil"), dialog);
    form->addRow(QCoreApplication::translate("CardEditForm", "Vrsta"), type);
    form->addRow(QCoreApplication::translate("CardEditForm", "Kod"), code);
    form->addRow(QCoreApplication::translate("CardEditForm", "Izdavalac"), vendor);
    form->addRow(QCoreApplication::translate("CardEditForm", "Vlasnik"), subject);
    form->addRow(QCoreApplication::translate("CardEditForm", "Naziv"), name);
    form->addRow(QCoreApplication::translate("CardEditForm", "Važi od"), validFrom);
    form->addRow(QCoreApplication::translate("CardEditForm", "Važi do"), validUntil);

    auto *buttons = new QHBoxLayout;
    cancel = actionButton(QStringLiteral("cancel"), QCoreApplication::translate("CardEditForm", "Odustani"),
                          QStringLiteral(":/RES/Cancel.png"), dialog);
    save = actionButton(QStringLiteral("save"), QCoreApplication::translate("CardEditForm", "Sačuvaj"),
                        QStringLiteral(":/RES/Save.png"), dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    form->addRow(buttons);

    QWidget::setTabOrder(name, save);
    QWidget::setTabOrder(save, validFrom);
    QWidget::setTabOrder(validFrom, validUntil);
    QWidget::setTabOrder(validUntil, type);
    QWidget::setTabOrder(type, code);
    QWidget::setTabOrder(code, vendor);
    QWidget::setTabOrder(vendor, cancel);
    QMetaObject::connectSlotsByName(dialog);
}

CardEditForm::CardEditForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CardEditForm)
    , m_cards(CardModel::instance())
    , m_subjects(SubjectModel::instance())
{
    ui->setupUi(this);

    m_vendors = new QSortFilterProxyModel(this);
    m_vendors->setSourceModel(m_subjects);
    m_vendors->setFilterKeyColumn(2);
    m_vendors->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_vendors->setFilterFixedString(QStringLiteral("vendor"));
    ui->vendor->setModel(m_vendors);
    ui->vendor->setModelColumn(1);

    ui->subject->setModel(m_subjects);
    ui->subject->setModelColumn(1);
    auto *completer = new QCompleter(m_subjects, this);
    completer->setCompletionColumn(1);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    ui->subject->setCompleter(completer);
    connect(completer, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            &CardEditForm::subjectActivated);

    m_mapper = new QDataWidgetMapper(this);
    m_mapper->setModel(m_cards);
    m_mapper->setItemDelegate(new ValidityDelegate(m_mapper));
    m_mapper->addMapping(ui->name, 1);
    m_mapper->addMapping(ui->type, 2);
    m_mapper->addMapping(ui->code, 3);
    m_mapper->addMapping(ui->vendor, 4, "currentId");
    m_mapper->addMapping(ui->subject, 5, "currentId");
    m_mapper->addMapping(ui->validFrom, 6);
    m_mapper->addMapping(ui->validUntil, 7);
}

CardEditForm::~CardEditForm()
{
    delete ui;
}

void CardEditForm::setCard(Card *card)
{
    m_card = card;
    if (!card) {
        m_mapper->setCurrentIndex(-1);
        return;
    }
    QModelIndex index;
    for (int row = 0; row < m_cards->rowCount(); ++row) {
        if (m_cards->at(row) == card) {
            index = m_cards->index(row, 0);
            break;
        }
    }
    if (!index.isValid()) {
        qCritical() << objectName() << "Invalid index for card" << card->name();
        return;
    }
    qDebug() << objectName() << "Selectinng mapper index" << index;
    m_mapper->setCurrentModelIndex(index);
    if (card->vendorId() == 0 && ui->vendor->count() > 0)
        ui->vendor->setCurrentIndex(0);
    if (card->subjectId() != 0) {
        ui->name->setFocus();
        ui->name->selectAll();
    } else {
        ui->subject->setFocus();
        ui->subject->lineEdit()->selectAll();
    }
}

void CardEditForm::subjectActivated(const QModelIndex &index)
{
    QModelIndex source = index;
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    const int row = source.isValid() && source.model() == m_subjects ? source.row() : -1;
    Subject *subject = nullptr;
    if (row < 0 || row >= m_subjects->rowCount())
        qDebug() << objectName() << "invalid list index " << index.row();
    else
        subject = m_subjects->at(row);
    if (!subject) {
        if (m_card)
            m_card->setSubjectId(0);
        qWarning() << objectName() << "Error subjectActivated" << index;
        return;
    }
    qDebug() << objectName() << "Selected subject" << subject->id();
    if (m_card)
        m_card->setSubjectId(subject->id());
}

void CardEditForm::vendorActivated(int row)
{
    qDebug() << objectName() << "Vendor activated " << row << m_vendors->index(row, 0).data().toInt();
}

void CardEditForm::on_save_clicked()
{
    if (!m_card)
        return;
    if (!m_mapper->submit()) {
        qCritical() << objectName() << "Greska postavljanja vrijednosti sa forme";
        return;
    }
    const int previousId = m_card->id();
    if (!m_card->dbSave()) {
        qCritical() << objectName() << "Greska cuvanja kartice" << m_card->lastError;
        return;
    }
    if (m_cards)
        m_cards->keepSavedId(m_card, previousId);
    qDebug() << objectName() << "Sacuvane izmjene na kartici";
    accept();
}

void CardEditForm::on_cancel_clicked()
{
    reject();
}
