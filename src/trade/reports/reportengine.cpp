#include "trade/reports/reportengine.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "trade/reports/reportdata.h"
#include "trade/reports/reportexpander.h"
#include "trade/reports/reportrows.h"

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
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>

#include <algorithm>
#include <cmath>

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

    /// A piece of the body that begins on a new page: HTML laid out by QTextDocument, or
    /// one page of rows [first, end) of long table `table` painted by its `ReportRows`.
    struct Part
    {
        QString html;
        int table = -1;
        int first = 0;
        int end = 0;
    };
    struct Body
    {
        std::unique_ptr<QTextDocument> document;
        Part part;
    };
    std::vector<Body> bodies;
    QVector<int> firstPages;
    /// Per long table, its rows painted on their own where they allow it.
    std::vector<std::unique_ptr<ReportRows>> rowPainters;
    QStringList errors;
    int pages = 1;

    /// `html` cut into parts that each begin on a new page, every long table's rows parted
    /// into one table a page with the table's header rows: each part is laid out on its
    /// own, so no document holds more than about a page of a long table. The pages that
    /// hold nothing but rows of a table `ReportRows` can paint are left to it.
    QVector<Part> withLongTables(const QString &html, const QVector<ReportExpander::LongTable> &tables);
    /// The height each row of `table` takes, measured in tables of a few dozen rows.
    QVector<double> rowHeights(const ReportExpander::LongTable &table) const;

    std::unique_ptr<QTextDocument> document(const QString &html, bool paged = false) const
    {
        auto document = std::make_unique<QTextDocument>();
        document->documentLayout()->setPaintDevice(layoutDevice());
        document->setDocumentMargin(0);
        document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        for (auto it = images.cbegin(); it != images.cend(); ++it)
            document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
        document->setHtml(html);
        // One layout only: a paged document is laid out at its page size.
        if (paged)
            document->setPageSize(QSizeF(content.width(), bodyHeight));
        else
            document->setTextWidth(content.width());
        return document;
    }
};

QVector<double> ReportEngine::Layout::rowHeights(const ReportExpander::LongTable &table) const
{
    // QTextDocument's table layout slows down faster than the rows grow. Each piece holds
    // the first row of the next one too: a row ends where the next begins, while the
    // bottom of a table also holds its border.
    const int chunk = 40;
    const int pieces = (int(table.rows.size()) + chunk - 1) / chunk;
    QString html;
    for (int first = 0; first < table.rows.size(); first += chunk)
        html += table.open + table.rows.mid(first, chunk + 1).join(QString()) + QStringLiteral("</table>");
    const auto measured = document(html);
    QAbstractTextDocumentLayout *layout = measured->documentLayout();
    QVector<double> heights;
    heights.reserve(table.rows.size());
    int piece = 0;
    for (QTextFrame *frame : measured->rootFrame()->childFrames()) {
        auto *part = qobject_cast<QTextTable *>(frame);
        if (!part)
            continue;
        const QRectF box = layout->frameBoundingRect(part);
        auto top = [&](int row) { return layout->blockBoundingRect(part->cellAt(row, 0).firstCursorPosition().block()).top(); };
        const int rows = ++piece < pieces ? qMin(chunk, part->rows()) : part->rows();
        for (int row = 0; row < rows; ++row)
            heights << (row + 1 < part->rows() ? top(row + 1) : box.bottom()) - top(row);
    }
    // Whatever could not be measured counts as a line of the default font.
    while (heights.size() < table.rows.size())
        heights << QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 9), layoutDevice()).height() * 2;
    return heights;
}

QVector<ReportEngine::Layout::Part> ReportEngine::Layout::withLongTables(const QString &html,
                                                                       const QVector<ReportExpander::LongTable> &tables)
{
    // A little room is kept on each page for the borders the measuring does not see.
    const double spare = 4;
    QVector<Part> parts;
    QString done;
    int from = 0;
    for (int index = 0; index < tables.size(); ++index) {
        const QString marker = ReportExpander::marker(index);
        const int at = html.indexOf(marker, from);
        if (at < 0)
            continue;
        done += html.mid(from, at - from);
        from = at + marker.size();
        const ReportExpander::LongTable &table = tables.at(index);
        auto painter = std::make_unique<ReportRows>();
        if (!painter->prepare(table, [this](const QString &part) { return document(part); }))
            painter.reset();
        // A row taller than a page is left to QTextDocument, which carries it on to the
        // next page; painted on its own it would run over the footer.
        if (painter) {
            const QVector<double> &tall = painter->heights();
            if (*std::max_element(tall.cbegin(), tall.cend()) > bodyHeight - painter->headerHeight() - spare)
                painter.reset();
        }
        const ReportRows *fast = painter.get();
        rowPainters.resize(size_t(index));
        rowPainters.push_back(std::move(painter));

        // Where the table begins on its page, with what comes before it laid out.
        const auto before = document(done, true);
        // The bottom of what stands before it: a paragraph of several lines or a big font
        // above the table takes its whole height from the page, not only its first line.
        const double bottom = done.isEmpty() ? 0 : before->documentLayout()->blockBoundingRect(before->lastBlock()).bottom();
        const double used = std::fmod(bottom, bodyHeight);
        const double header = fast ? fast->headerHeight()
                                   : document(table.open + table.header + QStringLiteral("</table>"))->size().height();
        const QVector<double> heights = fast ? fast->heights() : rowHeights(table);

        double room = bodyHeight - used - header - spare;
        bool newPage = false;
        QString rows;
        int inGroup = 0;
        int groupFirst = 0;
        bool groupOnOwnPage = false;
        auto close = [&](bool last, int end) {
            if (newPage && !done.isEmpty()) {
                parts << Part { done };
                done.clear();
            }
            if (fast && groupOnOwnPage && !last)
                parts << Part { QString(), index, groupFirst, end };
            else
                done += table.open + table.header + rows + (last ? table.trailer : QString()) + QStringLiteral("</table>");
            rows.clear();
            inGroup = 0;
        };
        for (int row = 0; row < table.rows.size(); ++row) {
            if (room < heights.at(row) && (inGroup > 0 || used > 0)) {
                if (inGroup > 0) {
                    close(false, row);
                }
                newPage = true;
                room = bodyHeight - header - spare;
            }
            if (inGroup == 0) {
                groupFirst = row;
                groupOnOwnPage = newPage;
            }
            rows += table.rows.at(row);
            room -= heights.at(row);
            ++inGroup;
        }
        close(true, int(table.rows.size()));
    }
    return parts << Part { done + html.mid(from) };
}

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
    QVector<ReportExpander::LongTable> longTables;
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
        longTables = expander.longTables;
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
    const QVector<Layout::Part> parts = longTables.isEmpty() ? QVector<Layout::Part> { { bodyHtml } }
                                                             : layout.withLongTables(bodyHtml, longTables);
    layout.pages = 0;
    for (const Layout::Part &part : parts) {
        layout.firstPages << layout.pages;
        Layout::Body body { part.table < 0 ? layout.document(part.html, true) : nullptr, part };
        body.part.html.clear();
        layout.pages += body.document ? body.document->pageCount() : 1;
        layout.bodies.push_back(std::move(body));
    }
    layout.pages = qMax(1, layout.pages);
    return layout;
}

int ReportEngine::pageCount()
{
    return layout().pages;
}

QString ReportEngine::bodyText()
{
    QStringList texts;
    Layout &layout = this->layout();
    for (const Layout::Body &body : layout.bodies) {
        texts << (body.document ? body.document->toPlainText()
                                : layout.rowPainters.at(size_t(body.part.table))->text(body.part.first, body.part.end));
    }
    return texts.join(QLatin1Char('\n'));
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
    int part = int(layout.firstPages.size()) - 1;
    while (part > 0 && layout.firstPages.at(part) > page)
        --part;
    const Layout::Body &current = layout.bodies.at(size_t(part));
    if (!current.document) {
        painter.save();
        painter.translate(layout.content.left(), layout.content.top() + layout.headerHeight);
        layout.rowPainters.at(size_t(current.part.table))->paint(painter, current.part.first, current.part.end);
        painter.restore();
        return;
    }
    QTextDocument *body = current.document.get();
    page -= layout.firstPages.at(part);
    painter.save();
    painter.translate(layout.content.left(), layout.content.top() + layout.headerHeight - page * height);
    // Qt draws a line of text on every page whose clip it touches, also one that only ends
    // or starts on the page edge: a clip a hair inside the page keeps each line on one page
    // (otherwise a PDF carries the line twice, clipped away on one page but still there
    // for search and copy).
    const double hair = 0.5;
    body->drawContents(&painter, QRectF(0, page * height + hair, layout.content.width(), height - 2 * hair));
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
