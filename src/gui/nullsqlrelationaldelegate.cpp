#include "nullsqlrelationaldelegate.h"

#include "db/sqlperiod.h"
#include "gui/datetimeproxymodel.h"

#include <QComboBox>
#include <QDateTime>
#include <QMetaProperty>
#include <QPainter>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QSqlTableModel>

NullSqlRelationalDelegate::NullSqlRelationalDelegate(QObject *parent)
    : QSqlRelationalDelegate(parent)
{
}

namespace {
// The text property of a text editor; a combo box or a date editor has its own.
QMetaProperty textProperty(const QWidget *editor)
{
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (!user.isValid() || user.type() != QVariant::String || qobject_cast<const QComboBox *>(editor))
        return QMetaProperty();
    return user;
}
} // namespace

void NullSqlRelationalDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QString shown = DateTimeProxyModel::displayText(index.data(Qt::DisplayRole));
    if (shown.isNull()) {
        QSqlRelationalDelegate::paint(painter, option, index);
        return;
    }
    // QItemDelegate formats a date by the locale and a stored text not at all.
    const QStyleOptionViewItem shownOption = setOptions(index, option);
    painter->save();
    drawBackground(painter, shownOption, index);
    drawDisplay(painter, shownOption, shownOption.rect, shown);
    drawFocus(painter, shownOption, shownOption.rect);
    painter->restore();
}

void NullSqlRelationalDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const QMetaProperty text = textProperty(editor);
    const QString shown = DateTimeProxyModel::displayText(index.data(Qt::EditRole));
    if (text.isValid() && !shown.isNull()) {
        text.write(editor, shown);
        return;
    }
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
    const QMetaProperty text = textProperty(editor);
    if (text.isValid() && writeDateTime(text.read(editor).toString(), model, index))
        return;
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (user.isValid() && user.read(editor).toString().isEmpty()) {
        // An editor left empty over an empty value changes nothing: written, its NULL would
        // go over what the row got since the window read it (an item's fiscal number given
        // by a sale meanwhile).
        if (!index.data(Qt::EditRole).isNull())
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

bool NullSqlRelationalDelegate::writeDateTime(const QString &text, QAbstractItemModel *model, const QModelIndex &index)
{
    const QVariant stored = index.data(Qt::EditRole);
    const QString shown = DateTimeProxyModel::displayText(stored);
    if (shown.isNull())
        return false;
    // The editor showed the stored moment as local time: written back, a UTC or offset text
    // would turn into another text for the same moment.
    if (text == shown)
        return true;
    const QDateTime typed = QDateTime::fromString(text.trimmed(), DateTimeProxyModel::format());
    if (!typed.isValid())
        return false;
    const auto *table = qobject_cast<const QSqlTableModel *>(model);
    const QVariant written = table ? SqlPeriod::boundValue(table->database().driver(), typed) : QVariant(typed);
    if (model->setData(index, written, Qt::EditRole))
        return true;
    if (auto *relational = qobject_cast<QSqlRelationalTableModel *>(model))
        relational->QSqlTableModel::setData(index, written, Qt::EditRole);
    return true;
}
