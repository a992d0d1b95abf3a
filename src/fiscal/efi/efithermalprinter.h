#pragma once

#include "fiscal/tickets/ticketprinter.h"
#include "trade/documents/documentprinter.h"

#include <QDateTime>

class CorvalenFiscalizer;
class QSqlQuery;
class Subject;

/// The receipt printer of an electronically fiscalised point of sale: an ESC/POS ticket
/// printer that prints a completed document with its fiscal codes and QR code, and the
/// summary fiscal report of a period, both between the shared header (company, store,
/// business unit and register codes) and footer (operator, print time, software code).
/// Each printout is built whole with its plain-text copy in `printedText` and leaves in
/// one `write`; a printout that needs confirmation is previewed first. Texts taken from
/// data pass the ticket printer's data-text rule. Configured object; GUI thread.
class EFIThermalPrinter : public TicketPrinter, public DocumentPrinter
{
    Q_OBJECT
    Q_INTERFACES(DocumentPrinter)

public:
    Q_INVOKABLE explicit EFIThermalPrinter(QObject *parent = nullptr);

    /// Where the optional pictures at the top and bottom of every printout are read from,
    /// relative to the working directory.
    static const QString headerImagePath;
    static const QString footerImagePath;

public slots:
    /// Builds and sends the receipt of `document`; with `silent` false only after the
    /// user accepts the preview.
    void printDocument(Document *document, bool silent) override;
    /// The summary fiscal report of documents issued from `start` up to `stop`, after a
    /// preview the user accepts.
    virtual void printReport(QDateTime start, QDateTime stop);

    /// Header bytes; a null subject is looked up through the e-fiscal fiscaliser's codes.
    QByteArray headerData(Subject *company, Subject *store);
    /// Footer bytes, ending with the paper cut.
    QByteArray footerData(Subject *user = nullptr);
    /// Binds the period and store to `qry` and executes it; a failure is logged.
    void bindValues(QSqlQuery *qry, QDateTime start, QDateTime stop, int homeId);

private:
    /// `text` from data, cleaned and sent as text.
    QByteArray printData(const QString &text) { return cmdText(TicketPrinter::dataText(text)); }
    QByteArray separator(QChar c);
    /// `left`, spaces and `right` ending at the right edge (none when they do not fit).
    QString edgeLine(const QString &left, const QString &right) const;
    QByteArray imageBlock(const QString &path) const;
    /// Sends `data` when `silent` or the user accepts the preview titled `title`.
    void sendAfterPreview(const QByteArray &data, bool silent, const QString &title);
    void storeReportQueries();
    /// One report row: `label` cut to its column and shortened by `taxText`, which follows.
    QByteArray labelledRow(const QString &label, int width, const QString &taxText);

    // The summary report's statements, made for the default connection's driver.
    QString m_numbersQuery;
    QString m_offlineQuery;
    QString m_byTypeQuery;
    QString m_discountQuery;
    QString m_cashQuery;
};
