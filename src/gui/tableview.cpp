#include "tableview.h"

#include "gui/modaldialog.h"

#include <QAction>
#include <QDebug>
#include <QDate>
#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

#include <xlsxwriter.h>

TableView::FileOpener TableView::s_opener;

namespace {
// A text is a number only as a plain decimal a spreadsheet keeps exactly: codes with
// leading zeros, card numbers past 15 digits (a double's precision), exponents, blanks
// and signs other than a leading minus stay as they were typed.
bool plainNumber(const QString &text, double *number)
{
    static const QRegularExpression decimal(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok && std::isfinite(*number);
}

// The moment a cell holds as a date: a date, time or date-time value, or the ISO text
// ("2021-03-05T14:07:09") the document listing writes its dates in.
bool moment(const QVariant &edit, const QString &text, lxw_datetime *when)
{
    QDate date;
    QTime time;
    switch (edit.userType()) {
    case QMetaType::QDate:
        date = edit.toDate();
        break;
    case QMetaType::QTime:
        time = edit.toTime();
        break;
    case QMetaType::QDateTime:
        date = edit.toDateTime().date();
        time = edit.toDateTime().time();
        break;
    default: {
        static const QRegularExpression iso(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$"));
        if (!iso.match(text).hasMatch())
            return false;
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
        date = parsed.date();
        time = parsed.time();
        if (!date.isValid())
            return false;
    }
    }
    if (!date.isValid() && !time.isValid())
        return false;
    // A time alone is a time of day: the library takes year 0 for "no date".
    *when = {};
    if (date.isValid()) {
        when->year = date.year();
        when->month = uint8_t(date.month());
        when->day = uint8_t(date.day());
    }
    if (time.isValid()) {
        when->hour = uint8_t(time.hour());
        when->min = uint8_t(time.minute());
        when->sec = time.second() + time.msec() / 1000.0;
    }
    return true;
}
} // namespace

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
    lxw_format *dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    const int rows = m->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = m->index(r, c);
            const QString text = m->data(index, Qt::DisplayRole).toString();
            const auto row = lxw_row_t(r + 1);
            const auto column = lxw_col_t(c);
            double number = 0;
            lxw_datetime when;
            if (moment(m->data(index, Qt::EditRole), text, &when))
                worksheet_write_datetime(sheet, row, column, &when, dateFormat);
            else if (plainNumber(text, &number))
                worksheet_write_number(sheet, row, column, number, nullptr);
            else
                worksheet_write_string(sheet, row, column, text.toUtf8().constData(), nullptr);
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
