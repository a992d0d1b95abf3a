#include "access/control/accesscontroladministrationform.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "gui/datetimeproxymodel.h"
#include "trade/cards/card.h"
#include "trade/cards/cardeditform.h"
#include "trade/cards/cardmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QAction>
#include <QDebug>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRelationalTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The width of table card's `code` column: a longer code would be cut or refused there.
constexpr int kAdminCardCodeWidth = 45;
constexpr int kAdminCardSubjectColumn = 5;

QPushButton *adminSubjectButton(const QString &name, const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(32, 32));
    return button;
}

QTableView *adminTableView(const QString &name, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

QGroupBox *adminGroupBox(const QString &name, const QString &title, QTableView *view, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    box->setTitle(title);
    auto *layout = new QVBoxLayout(box);
    view->setParent(box);
    layout->addWidget(view);
    return box;
}

// A question of the screen: application-modal, without a parent window, through the
// dialog runner.
void prepareAdminQuestion(QMessageBox &box, const QString &title)
{
    box.setWindowTitle(title);
    box.setWindowModality(Qt::ApplicationModal);
}

bool confirmedByOk(const QString &text, const QString &title, const QString &okText)
{
    QMessageBox box;
    prepareAdminQuestion(box, title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(okText);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Odustani"));
    return Baza::runDialog(&box) == QMessageBox::Ok;
}

/// The cards of the chosen holder as the operator reads them: Serbian headers, the kind of
/// card by its name, no "?" for a card without a vendor, validity as local time. The card
/// model itself keeps its plain columns for the readers and the card editor.
class CardListModel : public DateTimeProxyModel
{
public:
    using DateTimeProxyModel::DateTimeProxyModel;

    enum Column { Name = 1, Type = 2, Vendor = 4, Columns = 8 };

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const headers[Columns] = { "ID", "Naziv", "Vrsta", "Kod", "Izdavalac", "Korisnik",
                                                      "Važi od", "Važi do" };
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
            return DateTimeProxyModel::headerData(section, orientation, role);
        return QString::fromUtf8(headers[section]);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == Type)
            return typeName(DateTimeProxyModel::data(index, Qt::EditRole).toString());
        if (role == Qt::DisplayRole && index.column() == Vendor
            && DateTimeProxyModel::data(index, Qt::EditRole).toInt() == 0)
            return QString();
        return DateTimeProxyModel::data(index, role);
    }

    static QString typeName(const QString &type)
    {
        static const QHash<QString, QString> names {
            { QStringLiteral("barcode"), QStringLiteral("Barkod") },
            { QStringLiteral("mifare"), QStringLiteral("RFID kartica") },
            { QStringLiteral("uhf"), QStringLiteral("UHF oznaka") },
            { QStringLiteral("plate"), QStringLiteral("Registarske tablice") },
        };
        // A kind the installation made up itself shows as it was typed.
        return names.value(type.toLower(), type);
    }
};

} // namespace

void Ui_AccessControlAdmministrationForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("AccessControlAdmministrationForm"));
    form->resize(957, 668);
    form->setWindowTitle(QStringLiteral("Kontrola pristupa - podesavanja"));

    horizontalLayout_5 = new QHBoxLayout(form);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    splitter = new QSplitter(Qt::Horizontal, form);
    splitter->setObjectName(QStringLiteral("splitter"));
    horizontalLayout_5->addWidget(splitter);

    auto *left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    btnNewSubject = adminSubjectButton(QStringLiteral("btnNewSubject"), QStringLiteral("Dodaj"),
                                       QStringLiteral(":/RES/Add.png"), left);
    btnDeleteSubject = adminSubjectButton(QStringLiteral("btnDeleteSubject"), QStringLiteral("Obrisi"),
                                          QStringLiteral(":/RES/Erase.png"), left);
    buttons->addWidget(btnNewSubject);
    buttons->addWidget(btnDeleteSubject);
    leftLayout->addLayout(buttons);
    subject = adminTableView(QStringLiteral("subject"), left);
    groupBox = adminGroupBox(QStringLiteral("groupBox"), QStringLiteral("Subjekti"), subject, left);
    leftLayout->addWidget(groupBox);

    auto *right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("layoutWidget1"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    paneRow = new QHBoxLayout;
    group = adminTableView(QStringLiteral("group"), right);
    gbGrupe = adminGroupBox(QStringLiteral("gbGrupe"), QStringLiteral("Grupe"), group, right);
    permission = adminTableView(QStringLiteral("permission"), right);
    gbPrava = adminGroupBox(QStringLiteral("gbPrava"), QStringLiteral("Prava pristupa"), permission, right);
    paneRow->addWidget(gbGrupe);
    paneRow->addWidget(gbPrava);
    rightLayout->addLayout(paneRow);
    card = adminTableView(QStringLiteral("card"), right);
    card->setEditTriggers(QAbstractItemView::NoEditTriggers);
    card->setAlternatingRowColors(true);
    groupBox_3 = adminGroupBox(QStringLiteral("groupBox_3"), QStringLiteral("Kartice"), card, right);
    groupBox_3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rightLayout->addWidget(groupBox_3);

    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    QMetaObject::connectSlotsByName(form);
}

AccessControlAdministrationForm::AccessControlAdministrationForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_AccessControlAdmministrationForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);

    // The panes over the subject graph stay hidden and out of the layout.
    ui->gbGrupe->hide();
    ui->gbPrava->hide();
    if (auto *rightLayout = qobject_cast<QVBoxLayout *>(ui->groupBox_3->parentWidget()->layout()))
        rightLayout->removeItem(ui->paneRow);

    SubjectModel *subjects = SubjectModel::instance();
    ui->subject->setModel(subjects);
    for (int column = 2; column < subjects->columnCount(); ++column)
        ui->subject->setColumnHidden(column, true);
    ui->subject->resizeColumnsToContents();
    connect(ui->subject->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AccessControlAdministrationForm::subjectSelected);

    m_cards = new CardListModel(this);
    m_cards->setSourceModel(CardModel::instance());
    m_cards->setFilterRole(Qt::EditRole);
    m_cards->setFilterKeyColumn(kAdminCardSubjectColumn);
    // No subject is selected yet: a pattern no card matches.
    m_cards->setFilterRegularExpression(QRegularExpression(QStringLiteral("(?!)")));
    ui->card->setModel(m_cards);
    // Column 0 repeats the name (its edit role is the id the context actions read).
    ui->card->setColumnHidden(0, true);
    addContextActions(ui->card, { { tr("Select", "crud"), ":/RES/Search.png", SLOT(selectCard()) },
                                  { tr("Delete", "crud"), ":/RES/Erase.png", SLOT(deleteCard()) },
                                  { tr("Update", "crud"), ":/RES/Edit.png", SLOT(updateCard()) },
                                  { tr("Insert", "crud"), ":/RES/Add.png", SLOT(insertCard()) } });

    const QSqlDatabase db = QSqlDatabase::database();
    m_permissions = new QSqlRelationalTableModel(this, db);
    m_permissions->setTable(QStringLiteral("subject_graph"));
    Baza::trHeaderData(m_permissions, QStringLiteral("subject_graph"));
    ui->permission->setModel(m_permissions);
    ui->permission->setColumnHidden(m_permissions->fieldIndex(QStringLiteral("parent_id")), true);
    addContextActions(ui->permission, { { tr("Delete", "crud"), ":/RES/Erase.png", SLOT(deletePermission()) },
                                        { tr("Update", "crud"), ":/RES/Edit.png", SLOT(updatePermission()) },
                                        { tr("Insert", "crud"), ":/RES/Add.png", SLOT(insertPermission()) } });
    m_groups = new QSqlRelationalTableModel(this, db);
    m_groups->setTable(QStringLiteral("subject_graph"));
    Baza::trHeaderData(m_groups, QStringLiteral("subject_graph"));
    ui->group->setModel(m_groups);
    addContextActions(ui->group, { { tr("Delete", "crud"), ":/RES/Erase.png", SLOT(deleteGroup()) },
                                   { tr("Update", "crud"), ":/RES/Edit.png", SLOT(updateGroup()) },
                                   { tr("Insert", "crud"), ":/RES/Add.png", SLOT(insertGroup()) } });
}

AccessControlAdministrationForm::~AccessControlAdministrationForm()
{
    delete ui;
}

void AccessControlAdministrationForm::addContextActions(QTableView *view, const QList<ContextAction> &actions)
{
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const ContextAction &entry : actions) {
        auto *action = new QAction(QIcon(QLatin1String(entry.icon)), entry.text, view);
        connect(action, SIGNAL(triggered()), this, entry.slot);
        view->addAction(action);
    }
}

void AccessControlAdministrationForm::subjectSelected(QModelIndex index)
{
    const Subject *subject = SubjectModel::instance()->at(index.row());
    const int id = subject ? subject->id() : 0;
    qDebug() << objectName() << "Odabran subjekat" << id;
    // A row outside the list shows no cards: id 0 would list every card without a holder.
    m_cards->setFilterKeyColumn(kAdminCardSubjectColumn);
    m_cards->setFilterRegularExpression(
        QRegularExpression(subject ? QStringLiteral("^%1$").arg(id) : QStringLiteral("(?!)")));
    ui->card->resizeColumnsToContents();
    m_permissions->setFilter(QStringLiteral("parent_id=%1").arg(id));
    m_permissions->select();
    ui->permission->resizeColumnsToContents();
}

void AccessControlAdministrationForm::on_btnNewSubject_clicked()
{
    auto *subject = new Subject;
    subject->setName(QStringLiteral("Novi subjekat"));
    // The access decision admits only active subjects; the table's default is another word.
    subject->insert(QStringLiteral("status"), QStringLiteral("active"));
    if (!subject->dbSave()) {
        qCritical() << objectName() << "Greska dodavanja subjekta" << subject->lastError;
        delete subject;
        return;
    }
    SubjectModel::instance()->add(subject);
    ui->subject->scrollToBottom();
    emit subjectAdded();
}

void AccessControlAdministrationForm::on_btnDeleteSubject_clicked()
{
    const QModelIndex current = ui->subject->currentIndex();
    if (!current.isValid()) {
        qCritical() << "Odaberite subjekat koji zelite da obrisete";
        return;
    }
    const int row = current.row();
    if (!confirmedByOk(QStringLiteral("Da li želite da obrišete subjekta?"), QStringLiteral("Brisanje subjekta"),
                       QStringLiteral("Obriši")))
        return;
    SubjectModel *subjects = SubjectModel::instance();
    const Subject *subject = subjects->at(row);
    if (!subject || !subjects->deleteId(subject->id())) {
        qCritical() << objectName() << "Greska brisanja zapisa";
        return;
    }
    qDebug() << objectName() << "Korisnik obrisao zapis";
    emit subjectRemoved();
}

Card *AccessControlAdministrationForm::newCard(int subjectId)
{
    auto *card = new Card;
    const QDateTime now = SystemClock::now();
    card->setSubjectId(subjectId);
    card->setValidFrom(now);
    card->setValidUntil(now.addYears(20));
    card->setType(QStringLiteral("mifare"));
    return card;
}

void AccessControlAdministrationForm::insertCard()
{
    const QModelIndexList selected = ui->subject->selectionModel()->selectedRows();
    if (selected.size() != 1) {
        qCritical() << objectName() << "Odaberite jednog subjekta za dodavanje kartice";
        return;
    }
    SubjectModel *subjects = SubjectModel::instance();
    const int subjectId = subjects->data(subjects->index(selected.first().row(), 0), Qt::EditRole).toInt();
    Card *card = newCard(subjectId);
    // The code is a required column: the card is stored with an empty one until the
    // editor gives it its own.
    card->insert(QStringLiteral("code"), QStringLiteral(""));
    if (!card->dbSave()) {
        qCritical() << objectName() << "Greska cuvanja kartice" << card->lastError;
        delete card;
        return;
    }
    CardModel *cards = CardModel::instance();
    cards->add(card, false);
    const int id = card->id();

    CardEditForm editor;
    editor.setWindowModality(Qt::ApplicationModal);
    editor.setCard(card);
    if (Baza::runDialog(&editor) == QDialog::Accepted) {
        if (!card->dbSave())
            qCritical() << objectName() << "Greska cuvanja kartice" << card->lastError;
        cards->rebuildCodeMap();
        return;
    }
    // Cancelled: the card stored for the editor goes from the table as well.
    editor.setCard(nullptr);
    if (!card->dbDelete())
        qCritical() << objectName() << "Greska brisanja kartice" << id << card->lastError;
    cards->removeId(id);
}

void AccessControlAdministrationForm::deleteCard()
{
    const QModelIndexList selected = ui->card->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        const int id = m_cards->data(m_cards->index(index.row(), 0), Qt::EditRole).toInt();
        QMessageBox box;
        prepareAdminQuestion(box, tr("Brisanje zapisa"));
        box.setInformativeText(tr("Da li ste sigurni da zelite da obrisete karticu %1").arg(id));
        QPushButton *remove =
            box.addButton(Baza::trFieldName(QStringLiteral("crud"), QStringLiteral("delete")), QMessageBox::AcceptRole);
        box.addButton(Baza::trFieldName(QStringLiteral("crud"), QStringLiteral("revert")), QMessageBox::RejectRole);
        Baza::runDialog(&box);
        if (box.clickedButton() == remove)
            CardModel::instance()->deleteId(id);
    }
}

void AccessControlAdministrationForm::updateCard() {}

void AccessControlAdministrationForm::selectCard() {}

void AccessControlAdministrationForm::askDeleteRelation()
{
    QMessageBox box;
    prepareAdminQuestion(box, QStringLiteral("Brisanje zapisa"));
    box.setText(QStringLiteral("Da li ste sigurni da zelite da obrisete pravo pristupa"));
    box.addButton(QStringLiteral("obriši"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("odustani"), QMessageBox::RejectRole);
    Baza::runDialog(&box);
    // The graph is edited through server synchronisation: nothing is deleted here.
}

void AccessControlAdministrationForm::deletePermission() { askDeleteRelation(); }
void AccessControlAdministrationForm::deleteGroup() { askDeleteRelation(); }
void AccessControlAdministrationForm::insertPermission() {}
void AccessControlAdministrationForm::updatePermission() {}
void AccessControlAdministrationForm::insertGroup() {}
void AccessControlAdministrationForm::updateGroup() {}

int AccessControlAdministrationForm::holderOf(const QString &code) const
{
    QSqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT subject_id FROM subject_property WHERE name = 'kartica' AND value = ?"));
    query.addBindValue(code);
    if (!query.exec())
        qCritical() << objectName() << "Greska citanja vlasnika kartice" << query.lastError().text();
    else if (query.next())
        return query.value(0).toInt();
    // The gates decide by cards: a code stored as a card has its holder there.
    query.prepare(QStringLiteral("SELECT subject_id FROM card WHERE code = ? AND subject_id IS NOT NULL ORDER BY id"));
    query.addBindValue(code);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska citanja vlasnika kartice" << query.lastError().text();
        return 0;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

bool AccessControlAdministrationForm::selectSubject(int id)
{
    SubjectModel *subjects = SubjectModel::instance();
    for (int row = 0; row < subjects->rowCount(); ++row) {
        if (subjects->at(row)->id() != id)
            continue;
        const QModelIndex index = subjects->index(row, 1);
        ui->subject->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
        ui->subject->scrollTo(index);
        return true;
    }
    return false;
}

bool AccessControlAdministrationForm::storeCard(const QString &code, int subjectId)
{
    Card *card = newCard(subjectId);
    card->setCode(code);
    if (!card->dbSave()) {
        qCritical() << objectName() << "Greska cuvanja kartice" << card->lastError;
        delete card;
        return false;
    }
    CardModel::instance()->add(card, false);
    return true;
}

void AccessControlAdministrationForm::cardRead(QString code)
{
    qDebug() << objectName() << "zahtjev upisa kartice" << code;
    if (code.trimmed().isEmpty()) {
        qCritical() << objectName() << "Prazan kod kartice";
        return;
    }
    const int holder = holderOf(code);
    if (holder != 0) {
        if (!selectSubject(holder))
            qCritical() << "kartica pronadjena ali nema vlasnika" << code;
        return;
    }
    const QModelIndex current = ui->subject->currentIndex();
    const Subject *subject = current.isValid() ? SubjectModel::instance()->at(current.row()) : nullptr;
    if (!subject) {
        qCritical() << "prvo odaberite subjekat";
        return;
    }
    if (code.size() > kAdminCardCodeWidth) {
        qCritical() << objectName() << "Kod kartice je duzi od" << kAdminCardCodeWidth << "znakova";
        return;
    }
    if (!confirmedByOk(QStringLiteral("Da li želite da sačuvate izmjene"), QStringLiteral("Izmjena kartice"),
                       QStringLiteral("Sačuvaj"))) {
        qDebug() << objectName() << "Otkazan upis kartice" << code;
        return;
    }
    if (storeCard(code, subject->id()))
        qDebug() << objectName() << "Upisana kartica" << code;
}
