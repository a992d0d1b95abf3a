#include "pos/reports/reportengine.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "pos/reports/reportdata.h"
#include "pos/reports/reportexpander.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QTextDocument>
#include <QToolBar>

namespace {
// Everything is laid out in pixels of 96 per inch on this image, whatever the screen or
// printer, so a report breaks its pages alike everywhere; the painter scales to the device.
constexpr double kLayoutDpi = 96.0;
constexpr double kUnitsPerMm = kLayoutDpi / 25.4;
// Space between the header or footer and the body.
constexpr double kGapMm = 3.0;

QPaintDevice *layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return image;
    }();
    return &device;
}

const QString kGeometryKey = QStringLiteral("report/previewGeometry");

QVariant typed(const QVariant &value, const QString &type)
{
    if (!value.isValid() || value.isNull())
        return value;
    if (type == QLatin1String("int"))
        return value.toInt();
    if (type == QLatin1String("double"))
        return value.toDouble();
    if (type == QLatin1String("date"))
        return ReportExpander::toDateTime(value).date();
    if (type == QLatin1String("datetime"))
        return ReportExpander::toDateTime(value);
    if (type == QLatin1String("bool"))
        return value.toBool();
    return value.toString();
}
} // namespace

struct ReportEngine::Layout
{
    QPageLayout page;
    QRectF content;
    double headerHeight = 0;
    double footerHeight = 0;
    double bodyHeight = 0;
    QString headerHtml;
    QString footerHtml;
    QHash<QString, QImage> images;
    std::unique_ptr<QTextDocument> body;
    QStringList errors;
    int pages = 1;

    std::unique_ptr<QTextDocument> document(const QString &html) const
    {
        auto document = std::make_unique<QTextDocument>();
        document->documentLayout()->setPaintDevice(layoutDevice());
        document->setDocumentMargin(0);
        document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        for (auto it = images.cbegin(); it != images.cend(); ++it)
            document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
        document->setHtml(html);
        document->setTextWidth(content.width());
        return document;
    }
};

ReportEngine::ReportEngine(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ReportEngine"));
}

ReportEngine::~ReportEngine() = default;

void ReportEngine::setLastError(const QString &error)
{
    m_lastError = error;
}

bool ReportEngine::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_template.reset();
        m_layout.reset();
        m_fileName = QFileInfo(path).fileName();
        setLastError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return loadFromString(file.readAll(), QFileInfo(path).fileName());
}

bool ReportEngine::loadFromString(const QByteArray &xml, const QString &name)
{
    m_layout.reset();
    m_fileName = name;
    auto parsed = std::make_unique<ReportTemplate>();
    QString error;
    if (!parsed->parse(xml, &error)) {
        m_template.reset();
        setLastError(error);
        return false;
    }
    m_template = std::move(parsed);
    m_lastError.clear();
    return true;
}

void ReportEngine::setReportVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name, value);
    m_layout.reset();
}

QVariantMap ReportEngine::variables(QStringList &errors) const
{
    QVariantMap values = m_variables;
    for (const ReportVariable &variable : m_template->variables) {
        QVariant value = m_variables.value(variable.name, variable.defaultValue);
        if (!value.isValid() && variable.mandatory)
            errors << QStringLiteral("Varijabla %1 nije zadata").arg(variable.name);
        values.insert(variable.name, typed(value, variable.type));
    }
    return values;
}

ReportEngine::Layout &ReportEngine::layout()
{
    if (m_layout)
        return *m_layout;
    m_layout = std::make_unique<Layout>();
    Layout &layout = *m_layout;
    const ReportTemplate fallback;
    const ReportTemplate &definition = m_template ? *m_template : fallback;
    layout.page = QPageLayout(definition.pageSize, definition.orientation, QMarginsF(0, 0, 0, 0));
    const QSizeF pageMm = layout.page.fullRect(QPageLayout::Millimeter).size();
    const QMarginsF &margins = definition.margins;
    layout.content = QRectF(margins.left() * kUnitsPerMm, margins.top() * kUnitsPerMm,
                            (pageMm.width() - margins.left() - margins.right()) * kUnitsPerMm,
                            (pageMm.height() - margins.top() - margins.bottom()) * kUnitsPerMm);

    QString bodyHtml;
    if (!m_template) {
        layout.errors << QStringLiteral("Greska ucitavanja definicije izvjestaja %1: %2").arg(m_fileName, m_lastError);
    } else {
        const QVariantMap values = variables(layout.errors);
        ReportData data;
        const QList<ReportQuery> queries = definition.queries(QString());
        if (!queries.isEmpty()) {
            // The main thread's connection, Qt's default one, opened by the database manager.
            QSqlDatabase db = QThread::currentThread() == Baza::instance()->thread()
                ? Baza::instance()->threadConnection()
                : QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection));
            data.run(definition.queries(db.driverName()), values, db);
            layout.errors << data.errors;
        }
        for (const QString &error : qAsConst(layout.errors))
            qWarning() << objectName() << m_fileName << error;
        ReportExpander expander(data, values);
        expander.printTime = SystemClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        layout.headerHtml = expander.expand(definition.header);
        layout.footerHtml = expander.expand(definition.footer);
        bodyHtml = expander.expand(definition.body);
        layout.images = expander.images;
    }
    if (!layout.errors.isEmpty()) {
        QString block = QStringLiteral("<div style=\"color:#c00000\">");
        for (const QString &error : qAsConst(layout.errors))
            block += QStringLiteral("<p>") + error.toHtmlEscaped() + QStringLiteral("</p>");
        bodyHtml = block + QStringLiteral("</div>") + bodyHtml;
    }

    // Header and footer are measured once; a page number does not change their height.
    const double gap = kGapMm * kUnitsPerMm;
    if (!layout.headerHtml.trimmed().isEmpty())
        layout.headerHeight = layout.document(layout.headerHtml)->size().height() + gap;
    if (!layout.footerHtml.trimmed().isEmpty())
        layout.footerHeight = layout.document(layout.footerHtml)->size().height() + gap;
    // Header and footer never take more than two thirds of the page.
    layout.bodyHeight = qMax(layout.content.height() / 3,
                             layout.content.height() - layout.headerHeight - layout.footerHeight);
    layout.body = layout.document(bodyHtml);
    layout.body->setPageSize(QSizeF(layout.content.width(), layout.bodyHeight));
    layout.pages = qMax(1, layout.body->pageCount());
    return layout;
}

int ReportEngine::pageCount()
{
    return layout().pages;
}

QString ReportEngine::bodyText()
{
    return layout().body->toPlainText();
}

QStringList ReportEngine::pageErrors()
{
    return layout().errors;
}

void ReportEngine::paintPage(QPainter &painter, int page)
{
    Layout &layout = this->layout();
    auto paintPart = [&](const QString &html, double top) {
        if (html.trimmed().isEmpty())
            return;
        QString text = html;
        text.replace(QLatin1String("{{page}}"), QString::number(page + 1));
        text.replace(QLatin1String("{{pages}}"), QString::number(layout.pages));
        const auto document = layout.document(text);
        painter.save();
        painter.translate(layout.content.left(), top);
        document->drawContents(&painter);
        painter.restore();
    };
    paintPart(layout.headerHtml, layout.content.top());
    paintPart(layout.footerHtml, layout.content.bottom() - layout.footerHeight + kGapMm * kUnitsPerMm);

    const double height = layout.bodyHeight;
    painter.save();
    painter.translate(layout.content.left(), layout.content.top() + layout.headerHeight - page * height);
    // Qt draws a line of text on every page whose clip it touches, also one that only ends
    // or starts on the page edge: a clip a hair inside the page keeps each line on one page
    // (otherwise a PDF carries the line twice, clipped away on one page but still there
    // for search and copy).
    const double hair = 0.5;
    layout.body->drawContents(&painter, QRectF(0, page * height + hair, layout.content.width(), height - 2 * hair));
    painter.restore();
}

bool ReportEngine::paint(QPagedPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device)) {
        setLastError(QStringLiteral("Ne moze se zapoceti stampa"));
        qCritical() << objectName() << m_fileName << m_lastError;
        return false;
    }
    const int pages = layout().pages;
    const double sx = device->logicalDpiX() / kLayoutDpi;
    const double sy = device->logicalDpiY() / kLayoutDpi;
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device->newPage()) {
            setLastError(QStringLiteral("Ne moze se dodati strana"));
            return false;
        }
        painter.save();
        painter.scale(sx, sy);
        paintPage(painter, page);
        painter.restore();
    }
    return painter.end();
}

bool ReportEngine::renderPdf(const QString &path)
{
    const QPageLayout page = layout().page;
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("kelvora"));
        writer.setTitle(m_fileName);
        writer.setPageLayout(page);
        if (!paint(&writer))
            return false;
    }
    if (QFileInfo(path).size() <= 0) {
        setLastError(QStringLiteral("PDF nije zapisan: ") + path);
        qCritical() << objectName() << m_lastError;
        return false;
    }
    return true;
}

bool ReportEngine::print(QPrinter *printer)
{
    if (!printer->isValid() && printer->outputFormat() == QPrinter::NativeFormat) {
        setLastError(QStringLiteral("Stampac nije dostupan"));
        return false;
    }
    if (!printer->paintingActive()) {
        printer->setFullPage(true);
        printer->setPageLayout(layout().page);
    }
    return paint(printer);
}

void ReportEngine::previewReport()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(layout().page);
    printer.setDocName(m_fileName);
    QPrintPreviewDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(m_fileName);
    dialog.setWindowModality(Qt::ApplicationModal);
    QSettings settings;
    dialog.restoreGeometry(settings.value(kGeometryKey).toByteArray());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { print(target); });
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = bar->addAction(tr("PDF"));
        pdf->setObjectName(QStringLiteral("actionPdf"));
        pdf->setToolTip(tr("Snimi kao PDF"));
        connect(pdf, &QAction::triggered, this, [this, &dialog] { exportPdf(&dialog); });
    }
    Baza::runDialog(&dialog);
    settings.setValue(kGeometryKey, dialog.saveGeometry());
}

void ReportEngine::exportPdf(QWidget *parent)
{
    const QString suggested = QDir::current().filePath(QFileInfo(m_fileName).completeBaseName() + QStringLiteral(".pdf"));
    QFileDialog dialog(parent, tr("Snimi kao PDF"), suggested, tr("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (Baza::runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    renderPdf(dialog.selectedFiles().first());
}
