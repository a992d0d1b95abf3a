/*
 * Lets the user search table "subject" through its own SQL model and hands the choice back as a
 * record of the shared SubjectModel. Typing runs filter(), which rebuilds the WHERE clause,
 * reloads the rows and moves the cursor into the result. The change of current row then calls
 * displayCurrentSubject(), which looks the row's id up and sets `subject`. Confirm, cancel and
 * remove differ in what they leave in `subject` and in the dialog result, while
 * on_insert_clicked() creates a new subject and then searches for it by name.
 */
#include "trade/partners/subjectsearchform.h"

#include "db/baza.h"
#include "gui/modaldialog.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjecteditform.h"
#include "trade/partners/subjectinserter.h"
#include "trade/partners/subjectmodel.h"
#include "ui_subjectsearchform.h"

#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScroller>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>

SubjectSearchForm::SubjectSearchForm(QDialog *parent)
    : QDialog(parent)
    , ui(new Ui::SubjectSearchForm)
{
    ui->setupUi(this);
    // Lets eventFilter() see the arrow keys typed in the search field, so the list can be walked
    // without leaving it.
    ui->input->installEventFilter(this);

    m_model = new QSqlTableModel(this, Baza::instance()->threadConnection());
    m_model->setTable(QStringLiteral("subject"));
    ui->tableView->setModel(m_model);
    // fieldIndex() gives -1 for a column the table does not have, and such a name is skipped.
    for (const char *column : { "version", "remote_id", "local_only", "pid", "path" }) {
        const int index = m_model->fieldIndex(QLatin1String(column));
        if (index >= 0)
            ui->tableView->hideColumn(index);
    }

    connect(ui->input, &QLineEdit::textChanged, this, &SubjectSearchForm::filter);
    connect(ui->filter, &QToolButton::clicked, this, &SubjectSearchForm::filter);
    m_insertIcon.setIcon(QIcon(QStringLiteral(":/RES/Add.png")));
    connect(&m_insertIcon, &ActiveIcon::iconChanged, ui->insert, &QToolButton::setIcon);
    // Must come after setModel(), which is what gives the view the selection model connected here.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SubjectSearchForm::displayCurrentSubject, Qt::UniqueConnection);

    setWindowFlags(Qt::WindowStaysOnTopHint);
    if (ResponsiveWidget::isResponsive)
        responsive();
    QScroller::grabGesture(ui->tableView, QScroller::LeftMouseButtonGesture);
}

SubjectSearchForm::~SubjectSearchForm()
{
    delete ui;
}

// Builds the WHERE clause by joining id, name and code into one text and searching in that. Id 12,
// name "Ana" and code "77" give "12:Ana:77", which the typed text "ana" finds because both sides
// are lowered. The colons keep a match from running across two fields: id 1 with name "2x" gives
// "1:2x", which "12" does not find. IFNULL is needed because one NULL field would make the whole
// joined text NULL, and the row could never match.
QString SubjectSearchForm::condition(const QString &text) const
{
    const QSqlDatabase db = m_model->database();
    QSqlField pattern(QStringLiteral("pattern"), QVariant::String);
    pattern.setValue(QLatin1Char('%') + text + QLatin1Char('%'));
    // The driver quotes the pattern and doubles quotes inside it: O'N becomes '%O''N%'. Without a
    // driver an empty literal stands in.
    const QString literal = db.driver() ? db.driver()->formatValue(pattern) : QStringLiteral("''");
    const QString joined = Baza::dbType == QLatin1String("QSQLITE")
        ? QStringLiteral("IFNULL(id, '') || ':' || IFNULL(name, '') || ':' || IFNULL(code, '')")
        : QStringLiteral("CONCAT(IFNULL(id, ''), ':', IFNULL(name, ''), ':', IFNULL(code, ''))");
    // Both values go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls, a "%1" or "%2" typed by the user could be taken for a marker.
    return QStringLiteral("(status IS NULL OR status <> 'deleted') AND LOWER(%1) LIKE LOWER(%2)").arg(joined, literal);
}

void SubjectSearchForm::filter()
{
    qDebug() << objectName() << "Pretraga subjekata  " << ui->input->text();
    m_model->setFilter(condition(ui->input->text()));
    // setSort() does not reload by itself, so the order takes effect with the select() that
    // follows.
    m_model->setSort(0, Qt::DescendingOrder);
    m_model->select();
    // The reload leaves the table without a current row, and the Down key then puts the cursor on
    // the first one, which also fills the details through displayCurrentSubject().
    next();
    if (ResponsiveWidget::isResponsive)
        responsive();
    QHeaderView *header = ui->tableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    const int name = m_model->fieldIndex(QStringLiteral("name"));
    if (name >= 0)
        header->setSectionResizeMode(name, QHeaderView::Stretch);
    // The focus goes back to the search field so that the user can keep typing.
    ui->input->setFocus(Qt::OtherFocusReason);
}

void SubjectSearchForm::displayCurrentSubject()
{
    // Cleared first, so that an empty selection cannot leave the previous subject chosen. An id
    // that SubjectModel does not hold also ends as null, and the three detail fields are then
    // emptied.
    subject = nullptr;
    const QModelIndexList selected = ui->tableView->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const int id = m_model->record(selected.first().row()).value(QStringLiteral("id")).toInt();
        subject = static_cast<Subject *>(SubjectModel::instance()->map.value(id));
    }
    ui->code->setText(subject ? subject->code() : QString());
    ui->name->setText(subject ? subject->name() : QString());
    ui->address->setText(subject ? subject->address() : QString());
}

void SubjectSearchForm::on_confirm_clicked()
{
    // Reads the selection again, so the result follows what is selected now. With nothing selected
    // the dialog stays open.
    displayCurrentSubject();
    if (subject) {
        accept();
        return;
    }
    qCritical() << objectName() << "Nije odabran subjekat iz liste";
}

void SubjectSearchForm::on_tableView_doubleClicked(const QModelIndex &)
{
    on_confirm_clicked();
}

void SubjectSearchForm::on_cancel_clicked()
{
    // Moving through the list has already set `subject`, so it is reset before the dialog is
    // rejected.
    subject = nullptr;
    reject();
}

void SubjectSearchForm::clear()
{
    subject = nullptr;
    accept();
}

void SubjectSearchForm::on_remove_clicked()
{
    clear();
}

// The event goes straight to the table, whichever widget has the focus. sendEvent() returns only
// after the event is handled, so the event can live on the stack.
void SubjectSearchForm::sendKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(ui->tableView, &press);
}

void SubjectSearchForm::prev()
{
    sendKey(Qt::Key_Up);
}

void SubjectSearchForm::next()
{
    sendKey(Qt::Key_Down);
}

// Returning true consumes Up and Down, so the search field does not get them. Other keys go on to
// it as usual.
bool SubjectSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down) {
            next();
            return true;
        }
        if (key == Qt::Key_Up) {
            prev();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the editor until the new subject is saved or the user gives up. The same record and editor
// serve each round, so what was typed is still there after a refusal. Until the engine accepts it,
// the record belongs to this function, which deletes it on cancel and when there is no engine.
void SubjectSearchForm::on_insert_clicked()
{
    auto *created = new Subject;
    m_insertIcon.clock();
    SubjectEditForm editor(nullptr);
    editor.showSyncFields();
    editor.setWindowTitle(tr("Izmjena/Dodavanje subjekta"));
    editor.setSubject(created);
    for (;;) {
        if (ModalDialog::exec(&editor) != QDialog::Accepted) {
            qDebug() << objectName() << "Korisnik otkazao dodavanje subjekta";
            m_insertIcon.clear();
            delete created;
            return;
        }
        qDebug() << objectName() << "Korisnik potvrdio dodavanje subjekta";
        SubjectInserter *engine = SubjectInserter::one;
        if (!engine) {
            qCritical() << objectName() << "POS modul nije konfigurisan, subjekat nije unesen";
            m_insertIcon.error();
            delete created;
            return;
        }
        if (engine->insertSubject(created))
            break;
        // Opened again without a word, the form looked as if "Sačuvaj" did nothing.
        const QString why = engine->insertError();
        QMessageBox refused(QMessageBox::Warning, QStringLiteral("Subjekat nije sačuvan"),
                            why.isEmpty() ? QStringLiteral("Provjerite poruke") : why, QMessageBox::Ok);
        ModalDialog::exec(&refused);
    }
    m_insertIcon.success();
    // Copied now, because the record may be deleted before the name is put into the search field.
    const QString name = created->name();
    // An engine that saves the server's copy leaves ours to us.
    if (created->observerCount() == 0)
        delete created;
    ui->input->setText(name);
    // setText() triggers a search only if the text changes. This call covers a field that already
    // held the same name, where the new row would otherwise not show.
    filter();
}

void SubjectSearchForm::responsive()
{
    for (QToolButton *button : { ui->filter, ui->insert, ui->cancel, ui->remove, ui->confirm })
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->address->hide();
    ui->code->hide();
    ui->tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
