#pragma once

#include "trade/reports/reporttemplate.h"

#include <QObject>
#include <QVariantMap>

#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

/// Our report engine: loads a template file (see `ReportTemplate`), runs its queries on the
/// main thread's connection ("qt_sql_default_connection") with the report variables bound,
/// lets QTextDocument lay the filled-in body out in pages (a table's repeated rows a page at
/// a time, plain ones through `ReportRows`), and paints every page with the
/// header and footer on a PDF file, a printer or the preview window. What goes wrong while
/// filling in (a refused or failing query, a mandatory variable left unset) is printed at
/// the top of the first page and logged as a warning; only a template that cannot be read
/// fails the load. Owned by whoever asks for a report (a parent is given); GUI thread.
class ReportEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastError)

public:
    Q_INVOKABLE explicit ReportEngine(QObject *parent = nullptr);
    ~ReportEngine() override;

    /// Reads the template at `path`; false (with `lastError`) when it is not one of ours.
    bool loadFromFile(const QString &path);
    /// Reads a template from its text, named `name` (the preview's title).
    bool loadFromString(const QByteArray &xml, const QString &name);
    void setReportVariable(const QString &name, const QVariant &value);
    QVariant reportVariable(const QString &name) const { return m_variables.value(name); }

    bool renderPdf(const QString &path);
    /// Paints every page on `printer`, which gets the template's page size.
    bool print(QPrinter *printer);
    int pageCount();
    /// The laid-out text of all pages' bodies, header and footer left out.
    QString bodyText();
    /// What went wrong in the last fill-in, as printed on the page.
    QStringList pageErrors();

    QString lastError() const { return m_lastError; }
    /// The template's file name, the preview window's title.
    QString fileName() const { return m_fileName; }
    bool isLoaded() const { return m_template != nullptr; }

public slots:
    /// Opens the application-modal preview (print, PDF export) through the dialog runner
    /// and returns when it closes.
    void previewReport();
    /// Asks for a file name through the dialog runner and writes the report there as PDF.
    void exportPdf(QWidget *parent = nullptr);

private:
    struct Layout;

    void setLastError(const QString &error);
    Layout &layout();
    bool paint(QPagedPaintDevice *device);
    void paintPage(QPainter &painter, int page);
    QVariantMap variables(QStringList &errors) const;

    std::unique_ptr<ReportTemplate> m_template;
    std::unique_ptr<Layout> m_layout;
    QVariantMap m_variables;
    QString m_fileName;
    QString m_lastError;
};
