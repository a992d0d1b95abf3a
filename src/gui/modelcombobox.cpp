#include "modelcombobox.h"

#include <QDebug>

ModelComboBox::ModelComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

int ModelComboBox::currentId() const
{
    if (!model() || currentIndex() < 0)
        return 0;
    return model()->index(currentIndex(), 0, rootModelIndex()).data().toInt();
}

void ModelComboBox::setCurrentId(int id)
{
    if (id == 0) {
        setCurrentIndex(-1);
        qDebug() << "ERROR setcurrentId " << 0;
        return;
    }
    if (!model())
        return;
    const QModelIndexList hits =
        model()->match(model()->index(0, 0, rootModelIndex()), Qt::EditRole, id, -1, Qt::MatchExactly);
    if (hits.size() == 1) {
        setCurrentIndex(hits.first().row());
        qDebug() << "setcurrentId " << id;
        return;
    }
    setCurrentIndex(-1);
    qDebug() << "ERROR setcurrentId " << id << "FOUND" << hits.size();
}

void ModelComboBox::notifyCurrentId()
{
    emit currentIdChanged(currentId());
}
