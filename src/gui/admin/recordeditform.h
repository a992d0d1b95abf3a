#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QDataWidgetMapper;
class QSqlError;
class QSqlRelationalTableModel;
namespace Ui {
class RecordEditForm;
}

/// The editor pane of a table's administration window: one labelled editor per column of
/// the table's shared relational model, built at run time (a combo box of names for a
/// foreign key, a line edit otherwise), with buttons to reload, insert, remove and save
/// the current row. Typed values reach the model only on "Sačuvaj"; "Dodaj" leaves the
/// columns of empty editors out, so that their defaults apply. A failing write is logged
/// with the database's error, shown above the editors as "<field>: <reason>" in Serbian,
/// and leaves the typed values in place. The model is not owned. GUI thread only.
class RecordEditForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)

public:
    explicit RecordEditForm(QWidget *parent = nullptr);
    ~RecordEditForm() override;

    QSqlRelationalTableModel *model() const { return m_model; }
    void setModel(QSqlRelationalTableModel *model);

    /// A new editor for column `fieldIndex`, mapped to it.
    QWidget *fieldWidget(int fieldIndex);
    /// A new widget, child of the form, with a labelled editor for every column.
    QWidget *recordWidget();

    QModelIndex currentRow() const { return m_currentRow; }

public slots:
    void setCurrentRow(const QModelIndex &currentRow);

signals:
    void currentRowChanged(QModelIndex currentRow);

private slots:
    void on_refresh_clicked();
    void on_insert_clicked();
    void on_remove_clicked();
    void on_save_clicked();

private:
    QVariantList editorValues() const;
    void setEditorValues(const QVariantList &values);
    QString refusal(const QSqlError &error) const;
    /// Emits `Baza::rowChanged` of the model's table (`kind` a `Baza::RowChange`).
    void announce(int kind, int id) const;
    int lastInsertedId() const;
    void showError(const QString &text);
    void selectRowWithId(const QVariant &id, int fallbackRow);

    Ui::RecordEditForm *ui;
    QPointer<QSqlRelationalTableModel> m_model;
    QDataWidgetMapper *m_mapper;
    QModelIndex m_currentRow;
    QMetaObject::Connection m_modelReset;
};
