/*
 * A window whose columns are vertical boxes inside one horizontal row, filled by registry path
 * through `add`.
 */
#include "layoutform.h"

#include "core/object.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

LayoutForm::LayoutForm(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LayoutForm"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    // Connected after the default name is set, so the title stays "Form" until the object is named
    // again.
    connect(this, &QObject::objectNameChanged, this, &QWidget::setWindowTitle);
}

void LayoutForm::add(QString object, int location, int stretch)
{
    QObject *found = Object::findObject(object);
    if (!found)
        return;
    // A negative column would index nothing; the first column takes it.
    location = qMax(0, location);
    // Fills up to the wanted column: location 2 on an empty form makes columns 0, 1 and 2.
    while (m_row->count() <= location)
        m_row->addLayout(new QVBoxLayout, 0);
    auto *w = qobject_cast<QWidget *>(found);
    if (!w)
        return;
    // The cast holds because `add` puts nothing but vertical boxes into the row.
    auto *column = static_cast<QVBoxLayout *>(m_row->itemAt(location)->layout());
    column->addWidget(w, stretch);
}

void LayoutForm::setIcon(QString icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    emit iconChanged(icon);
    setWindowIcon(QIcon(icon));
}
