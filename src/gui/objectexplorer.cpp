/*
 * Turns the object registry into filtered text lines and opens an inspector for the line made
 * current. A filter change rebuilds two parallel lists, the shown lines and their registry paths,
 * in one pass over the registry. A change of the current line uses its row as the index into the
 * paths and looks the object up again, so both lists must be filled together.
 */
#include "objectexplorer.h"
#include "ui_objectexplorer.h"

#include "core/object.h"
#include "gui/genericwidget.h"

#include <QStringListModel>

ObjectExplorer::ObjectExplorer(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ObjectExplorer)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window);
    listModel = new QStringListModel(this);
    // This first fill also gives the view its model, and with it the selection model connected
    // below, so it has to come before the connect. An empty filter matches every line.
    on_filter_textChanged(QString());
    connect(ui->objekat->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onObjekatChanged(current); });
}

ObjectExplorer::~ObjectExplorer()
{
    delete ui;
}

void ObjectExplorer::on_filter_textChanged(const QString &text)
{
    registryPaths.clear();
    lines.clear();
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it) {
        QObject *object = it.value();
        const QString line = object->objectName() + QLatin1Char(' ') + object->property("path").toString()
            + QStringLiteral(" (") + QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(')');
        if (line.contains(text, Qt::CaseInsensitive)) {
            lines.append(line);
            registryPaths.append(it.key());
        }
    }
    listModel->setStringList(lines);
    ui->objekat->setModel(listModel);
}

// Lines remember their registry path rather than a position, so objects registered after
// the list was built cannot shift a line onto another object.
void ObjectExplorer::onObjekatChanged(const QModelIndex &current)
{
    const int row = current.row();
    if (row < 0 || row >= registryPaths.size())
        return;
    // The object may have left the registry since the list was built; the inspector already shown
    // then stays.
    QObject *object = Object::objectMap.value(registryPaths.at(row), nullptr);
    if (!object)
        return;
    auto *next = new GenericWidget;
    next->assignObject(object);
    // The guarded pointer reads null once the widget has been deleted elsewhere, so it is not
    // deleted twice.
    if (inspector) {
        ui->horizontalLayout_2->removeWidget(inspector);
        delete inspector;
    }
    ui->horizontalLayout_2->addWidget(next);
    inspector = next;
    setWindowTitle(next->windowTitle());
}

void ObjectExplorer::on_toolButton_clicked()
{
    close();
}
