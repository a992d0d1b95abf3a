#include "tableview.h"

#include "gui/modaldialog.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

#include <xlsxwriter.h>

TableView::FileOpener TableView::s_opener;

TableView::TableView(QWidget *parent)
    : QTableView(parent)
    , m_saveName(QStringLiteral("export"))
{
}

void TableView::setFileOpener(FileOpener opener)
{
    s_opener = std::move(opener);
}

void TableView::setSaveName(QString name)
{
    if (m_saveName == name)
        return;
    m_saveName = name;
    emit saveNameChanged(name);
}

void TableView::addExportAction()
{
    auto *action = new QAction(QIcon(QStringLiteral(":/RES/excel.png")), tr("Sačuvaj kao Excell (.xlsx)"), this);
    connect(action, &QAction::triggered, this, &TableView::exportData);
    addAction(action);
}

void TableView::exportData()
{
    if (!model())
        return;
    const QString path = targetPath();
    qDebug() << objectName() << "Saving to " << path;
    if (path.isEmpty())
        return;
    if (!writeWorkbook(path)) {
        qCritical() << "Greška čuvanja " << path;
        return;
    }
    if (property("open").isValid()) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (s_opener)
            s_opener(url);
        else
            QDesktopServices::openUrl(url);
    }
}

QString TableView::targetPath()
{
    const QVariant file = property("file");
    if (file.isValid())
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') + file.toString()
               + QStringLiteral(".xlsx");
    QFileDialog dialog(this, QStringLiteral("Save File"), QStringLiteral("./") + m_saveName + QStringLiteral(".xlsx"),
                       QStringLiteral("Excel (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

bool TableView::writeWorkbook(const QString &path) const
{
    const QByteArray fileName = path.toUtf8();
    lxw_workbook *workbook = workbook_new(fileName.constData());
    if (!workbook)
        return false;
    char author[] = "me";
    lxw_doc_properties properties = {};
    properties.author = author;
    workbook_set_properties(workbook, &properties);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet");

    const QAbstractItemModel *m = model();
    const int columns = m->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QByteArray title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toUtf8();
        worksheet_write_string(sheet, 0, lxw_col_t(c), title.constData(), nullptr);
    }
    const int rows = m->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString text = m->data(m->index(r, c), Qt::DisplayRole).toString();
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            // A spreadsheet has no infinity or NaN: such a number would make the whole file
            // unreadable, so those texts stay texts.
            if (isNumber && std::isfinite(number))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

void TableView::hideEmptyColumns()
{
    const QAbstractItemModel *m = model();
    if (!m)
        return;
    for (int c = m->columnCount() - 1; c >= 0; --c) {
        bool hasData = false;
        for (int r = 0; r < m->rowCount() && !hasData; ++r) {
            const QVariant value = m->data(m->index(r, c), Qt::DisplayRole);
            hasData = value.isValid() && !value.isNull();
        }
        if (hasData)
            showColumn(c);
        else
            hideColumn(c);
    }
}
