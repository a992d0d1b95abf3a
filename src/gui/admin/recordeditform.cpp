#include "gui/admin/recordeditform.h"
#include "ui_recordeditform.h"

#include "db/baza.h"
#include "gui/modaldialog.h"
#include "gui/nullsqlrelationaldelegate.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>

namespace {
struct FieldNote
{
    const char *table;
    const char *field;
    const char *text;
};

// Columns that look like something they no longer are. The item's single barcode is kept
// for older installations and the back office's export, but the scanner reads the item's
// barcode list alone: a code typed here would never be found at the till.
const FieldNote kFieldNotes[] = {
    { "item", "bar_code",
      "Stari barkod: ne skenira se. Barkodove za skeniranje dodajte na prodajnom ekranu: "
      "\"Unos/izmjena barkoda\" (Ctrl+B) otvara \"Dodavanje/Izmjena barkoda\"." },
};

QString fieldNote(const QString &table, const QString &field)
{
    for (const FieldNote &note : kFieldNotes) {
        if (table == QLatin1String(note.table) && field == QLatin1String(note.field))
            return QString::fromUtf8(note.text);
    }
    return QString();
}

QVariant userValue(const QWidget *editor)
{
    const QMetaProperty user = editor->metaObject()->userProperty();
    return user.isValid() ? user.read(editor) : QVariant();
}

/// Runs one write of the model on manual submission and restores its strategy when it
/// goes. Qt drops every pending change of the model when the strategy is switched.
class ManualSubmission
{
public:
    explicit ManualSubmission(QSqlTableModel *model)
        : m_model(model)
        , m_strategy(model->editStrategy())
    {
        model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    }
    ~ManualSubmission() { restore(); }

    void restore()
    {
        if (m_model)
            m_model->setEditStrategy(m_strategy);
        m_model = nullptr;
    }

private:
    QSqlTableModel *m_model;
    QSqlTableModel::EditStrategy m_strategy;
};
} // namespace

RecordEditForm::RecordEditForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecordEditForm)
    , m_mapper(new QDataWidgetMapper(this))
{
    ui->setupUi(this);
    ui->error->hide();
    m_mapper->setItemDelegate(new NullSqlRelationalDelegate(m_mapper));
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    connect(this, &RecordEditForm::currentRowChanged, m_mapper, &QDataWidgetMapper::setCurrentModelIndex);
}

RecordEditForm::~RecordEditForm()
{
    delete ui;
}

void RecordEditForm::setModel(QSqlRelationalTableModel *model)
{
    disconnect(m_modelReset);
    m_model = model;
    m_mapper->setModel(model);
    if (!model)
        return;
    // A new selection of the model drops the row the editors were bound to; forgetting it
    // lets the list show the same row again.
    m_modelReset = connect(model, &QAbstractItemModel::modelReset, this, [this] { m_currentRow = QModelIndex(); });
    ui->fields->addRow(recordWidget());
}

QWidget *RecordEditForm::recordWidget()
{
    auto *widget = new QWidget(this);
    auto *layout = new QFormLayout(widget);
    if (!m_model)
        return widget;
    // Editors are named after the table's own columns: the model renames a foreign key
    // column after the name it shows.
    const QSqlRecord columns = m_model->database().record(m_model->tableName());
    for (int column = 0; column < m_model->columnCount(); ++column) {
        QWidget *editor = fieldWidget(column);
        editor->setObjectName(columns.fieldName(column));
        layout->addRow(new QLabel(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()), editor);
        const QString note = fieldNote(m_model->tableName(), columns.fieldName(column));
        if (!note.isEmpty()) {
            auto *label = new QLabel(note);
            label->setObjectName(columns.fieldName(column) + QStringLiteral("Note"));
            label->setWordWrap(true);
            layout->addRow(QString(), label);
        }
    }
    return widget;
}

QWidget *RecordEditForm::fieldWidget(int fieldIndex)
{
    if (QSqlTableModel *names = m_model ? m_model->relationModel(fieldIndex) : nullptr) {
        auto *combo = new QComboBox;
        combo->setModel(names);
        combo->setModelColumn(names->fieldIndex(m_model->relation(fieldIndex).displayColumn()));
        m_mapper->addMapping(combo, fieldIndex);
        qWarning() << "kreiran combobox" << fieldIndex;
        return combo;
    }
    auto *edit = new QLineEdit;
    if (m_model)
        m_mapper->addMapping(edit, m_model->fieldIndex(m_model->record().fieldName(fieldIndex)));
    return edit;
}

void RecordEditForm::setCurrentRow(const QModelIndex &currentRow)
{
    if (currentRow == m_currentRow)
        return;
    m_currentRow = currentRow;
    emit currentRowChanged(currentRow);
}

void RecordEditForm::on_refresh_clicked()
{
    m_mapper->revert();
    showError(QString());
}

void RecordEditForm::on_save_clicked()
{
    if (!m_model)
        return;
    const int row = m_mapper->currentIndex();
    const QVariant id = m_model->index(row, m_model->fieldIndex(QStringLiteral("id"))).data();
    ManualSubmission manual(m_model);
    bool saved = true;
    if (!m_mapper->submit()) {
        saved = false;
        qCritical() << tr("%1: Error saving record - %2").arg(objectName(), m_model->lastError().text());
    }
    if (!m_model->submitAll()) {
        saved = false;
        qCritical() << m_model->lastError().text();
    }
    if (!saved) {
        const QString error = refusal(m_model->lastError());
        const QVariantList typed = editorValues();
        manual.restore();
        setEditorValues(typed);
        showError(error);
        return;
    }
    manual.restore();
    selectRowWithId(id, row);
    showError(QString());
    announce(Baza::RowUpdated, id.toInt());
}

void RecordEditForm::on_insert_clicked()
{
    if (!m_model)
        return;
    QSqlRecord record = m_model->record();
    // An empty editor leaves its column out of the INSERT, so that the column's default
    // applies (an item's type and status): sent as NULL, a NOT NULL column refused the row
    // and a nullable one kept a row the screens that filter on it never show. The first
    // column, the row's id, is left out too: the database gives the new row its own.
    record.setGenerated(0, false);
    for (int column = 1; column < record.count(); ++column) {
        QWidget *editor = m_mapper->mappedWidgetAt(column);
        QVariant value;
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const int chosen = combo->currentIndex();
            if (chosen >= 0)
                value = combo->model()->index(chosen, 0).data(Qt::DisplayRole);
        } else if (editor) {
            value = userValue(editor);
        }
        if (value.toString().isEmpty())
            record.setGenerated(column, false);
        else
            record.setValue(column, value);
    }
    // Every editor empty: the id alone, NULL, so that the statement names one column.
    bool named = false;
    for (int column = 1; column < record.count() && !named; ++column)
        named = record.isGenerated(column);
    if (!named)
        record.setGenerated(0, true);
    ManualSubmission manual(m_model);
    const int row = m_model->rowCount();
    if (!m_model->insertRows(row, 1) || !m_model->setRecord(row, record) || !m_model->submitAll()) {
        qCritical() << m_model->lastError().text();
        const QString error = refusal(m_model->lastError());
        // The editors keep what was typed, bound to the row they showed, so that the values
        // can be put right and inserted again.
        const QVariantList typed = editorValues();
        manual.restore();
        setEditorValues(typed);
        showError(error);
        return;
    }
    const int inserted = lastInsertedId();
    m_model->setFilter(QString());
    m_mapper->toLast();
    manual.restore();
    showError(QString());
    announce(Baza::RowInserted, inserted);
}

void RecordEditForm::on_remove_clicked()
{
    if (!m_model)
        return;
    QMessageBox box;
    box.setWindowTitle(tr("Delete record?"));
    box.setInformativeText(tr("Are you sure that you want to delete current record"));
    QPushButton *remove = box.addButton(tr("Delete"), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    ModalDialog::exec(&box);
    if (box.clickedButton() != remove)
        return;
    ManualSubmission manual(m_model);
    QString error;
    const int removed = m_model->index(m_mapper->currentIndex(), m_model->fieldIndex(QStringLiteral("id"))).data().toInt();
    if (m_model->removeRow(m_mapper->currentIndex()))
        qDebug() << tr("%1: Deleted record from %2").arg(objectName(), m_model->tableName());
    else
        qCritical() << tr("%1: Error deleting record - %2").arg(objectName(), m_model->lastError().text());
    if (!m_model->submitAll()) {
        error = m_model->lastError().text();
        qCritical() << error;
    }
    manual.restore();
    m_model->select();
    showError(error);
    if (error.isEmpty())
        announce(Baza::RowDeleted, removed);
}

// The table models the program holds in memory (items, barcodes, taxes, ...) take the row
// again: without it the till sold at the old price until a restart.
void RecordEditForm::announce(int kind, int id) const
{
    if (m_model && id > 0)
        emit Baza::instance()->rowChanged(m_model->tableName(), id, Baza::RowChange(kind));
}

// The id the database gave the row just inserted. The model selects again after the insert,
// which ends the statement that inserted; the id is the connection's own, which that select
// leaves as it was.
int RecordEditForm::lastInsertedId() const
{
    QSqlQuery query(m_model->database());
    const bool sqlite = m_model->database().driverName() == QLatin1String("QSQLITE");
    if (!query.exec(sqlite ? QStringLiteral("SELECT last_insert_rowid()") : QStringLiteral("SELECT LAST_INSERT_ID()"))
        || !query.next())
        return 0;
    return query.value(0).toInt();
}

QVariantList RecordEditForm::editorValues() const
{
    QVariantList values;
    for (int column = 0; m_model && column < m_model->columnCount(); ++column) {
        const QWidget *editor = m_mapper->mappedWidgetAt(column);
        if (const auto *combo = qobject_cast<const QComboBox *>(editor))
            values << combo->currentIndex();
        else
            values << (editor ? userValue(editor) : QVariant());
    }
    return values;
}

void RecordEditForm::setEditorValues(const QVariantList &values)
{
    for (int column = 0; column < values.size(); ++column) {
        QWidget *editor = m_mapper->mappedWidgetAt(column);
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentIndex(values.at(column).toInt());
            continue;
        }
        const QMetaProperty user = editor ? editor->metaObject()->userProperty() : QMetaProperty();
        if (user.isValid())
            user.write(editor, values.at(column));
    }
}

// What the database said, as the manager reads it: the label of the refused column and why,
// in the program's language. SQLite and MariaDB word the same refusal differently; a refusal
// of another kind keeps the database's own text behind the table's label.
QString RecordEditForm::refusal(const QSqlError &error) const
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    static const struct { const char *pattern; const char *reason; } kinds[] = {
        { "NOT NULL constraint failed: \\S+\\.(\\w+)", "polje je obavezno" },
        { "Field '(\\w+)' doesn't have a default value", "polje je obavezno" },
        { "Column '(\\w+)' cannot be null", "polje je obavezno" },
        { "UNIQUE constraint failed: \\S+\\.(\\w+)", "ta vrijednost već postoji" },
        { "Duplicate entry .* for key '(?:\\w+\\.)?(\\w+)'", "ta vrijednost već postoji" },
        { "FOREIGN KEY \\(`(\\w+)`\\)", "nema reda na koji vrijednost pokazuje" },
        { "FOREIGN KEY constraint failed()", "nema reda na koji vrijednost pokazuje" },
        { "CHECK constraint failed()", "vrijednost nije dozvoljena" },
        { "CONSTRAINT `[^`]+` failed()", "vrijednost nije dozvoljena" },
    };
    QString label = m_model ? m_model->tableName() : QString();
    for (const auto &kind : kinds) {
        const QRegularExpressionMatch match = QRegularExpression(QString::fromLatin1(kind.pattern)).match(text);
        if (!match.hasMatch())
            continue;
        const int column = m_model ? m_model->database().record(m_model->tableName()).indexOf(match.captured(1)) : -1;
        if (column >= 0)
            label = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        return QStringLiteral("%1: %2").arg(label, QString::fromUtf8(kind.reason));
    }
    return QStringLiteral("%1: baza podataka je odbila red (%2)").arg(label, text.trimmed());
}

void RecordEditForm::showError(const QString &text)
{
    ui->error->setText(text);
    ui->error->setVisible(!text.isEmpty());
}

// Saving selects the model again, which unbinds the editors; they go back to the saved
// row, so that it can be edited and saved once more.
void RecordEditForm::selectRowWithId(const QVariant &id, int fallbackRow)
{
    const int idColumn = m_model->fieldIndex(QStringLiteral("id"));
    int found = -1;
    if (!id.isNull() && idColumn >= 0) {
        for (int row = 0; found < 0; ++row) {
            while (row >= m_model->rowCount() && m_model->canFetchMore())
                m_model->fetchMore();
            if (row >= m_model->rowCount())
                break;
            if (m_model->index(row, idColumn).data() == id)
                found = row;
        }
    }
    m_mapper->setCurrentIndex(found >= 0 ? found : fallbackRow);
}
