#include "nullsqlrelationaldelegate.h"

#include <QComboBox>
#include <QMetaProperty>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QSqlTableModel>

NullSqlRelationalDelegate::NullSqlRelationalDelegate(QObject *parent)
    : QSqlRelationalDelegate(parent)
{
}

void NullSqlRelationalDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    if (!index.data(Qt::DisplayRole).isNull()) {
        QSqlRelationalDelegate::setEditorData(editor, index);
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(-1);
        return;
    }
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (user.isValid())
        user.write(editor, QString());
}

// A relational model refuses any key it does not know, NULL included, and the editor's
// "nothing" would be lost without a word; the table model underneath stores it as NULL.
void NullSqlRelationalDelegate::writeNull(QAbstractItemModel *model, const QModelIndex &index)
{
    if (model->setData(index, QVariant(), Qt::EditRole))
        return;
    if (auto *relational = qobject_cast<QSqlRelationalTableModel *>(model))
        relational->QSqlTableModel::setData(index, QVariant(), Qt::EditRole);
}

void NullSqlRelationalDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                             const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (user.isValid() && user.read(editor).toString().isEmpty()) {
        writeNull(model, index);
        return;
    }
    auto *combo = qobject_cast<QComboBox *>(editor);
    auto *related = combo ? qobject_cast<QSqlTableModel *>(combo->model()) : nullptr;
    // A combo without the related table's model (and its "id" key) has no row to take the
    // key from; it is written as any other editor.
    if (!related || related->record().indexOf(QStringLiteral("id")) < 0) {
        QSqlRelationalDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, combo->currentText(), Qt::DisplayRole);
    model->setData(index, related->record(combo->currentIndex()).value(QStringLiteral("id")), Qt::EditRole);
}
