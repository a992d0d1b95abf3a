#pragma once

#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

/// What a print preview shows, read back as a person would: the preview a dialog runner
/// is given printed to a PDF file, and the text pdftotext reads from it.
namespace PrintedPdf {

/// Prints `dialog` to `pdf` when it is a print preview and `pdf` is given; the answer for
/// the dialog runner (rejected when nothing was printed), or -1 for any other dialog.
inline int answerPreview(QDialog *dialog, const QString &pdf)
{
    auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
    if (!preview)
        return -1;
    if (pdf.isEmpty())
        return int(QDialog::Rejected);
    preview->printer()->setOutputFormat(QPrinter::PdfFormat);
    preview->printer()->setOutputFileName(pdf);
    preview->findChild<QPrintPreviewWidget *>()->print();
    return int(QDialog::Accepted);
}

inline bool textToolPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

/// The text of `pdf` as pdftotext reads it; empty when the program is missing.
inline QString text(const QString &pdf)
{
    if (!textToolPresent())
        return QString();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace PrintedPdf
