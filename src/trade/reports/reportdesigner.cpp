#include "trade/reports/reportdesigner.h"

#include "db/baza.h"
#include "trade/reports/reportengine.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

ReportDesigner::ReportDesigner(QWidget *parent)
    : QWidget(parent)
    , m_printer(QPrinter::ScreenResolution)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(tr("Report designer"));
    auto *openButton = new QPushButton(tr("Otvori"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    auto *saveButton = new QPushButton(tr("Snimi"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    m_documentId = new QLineEdit(QStringLiteral("0"), this);
    m_documentId->setObjectName(QStringLiteral("documentId"));
    m_documentId->setValidator(new QIntValidator(0, INT_MAX, m_documentId));
    auto *bar = new QHBoxLayout;
    bar->addWidget(openButton);
    bar->addWidget(saveButton);
    bar->addStretch();
    bar->addWidget(new QLabel(tr("Dokument:"), this));
    bar->addWidget(m_documentId);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_errors = new QLabel(this);
    m_errors->setObjectName(QStringLiteral("errors"));
    m_errors->setStyleSheet(QStringLiteral("color: #c00000"));
    m_errors->setWordWrap(true);
    m_errors->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("preview"));
    auto *pane = new QWidget(this);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(m_errors);
    paneLayout->addWidget(m_preview, 1);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_editor);
    splitter->addWidget(pane);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    resize(1200, 800);

    // Typing re-renders after a short pause, not on every key.
    m_renderTimer = new QTimer(this);
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(400);
    connect(m_renderTimer, &QTimer::timeout, this, &ReportDesigner::render);
    connect(m_editor, &QPlainTextEdit::textChanged, m_renderTimer, qOverload<>(&QTimer::start));
    connect(m_documentId, &QLineEdit::textChanged, m_renderTimer, qOverload<>(&QTimer::start));
    connect(openButton, &QPushButton::clicked, this, &ReportDesigner::open);
    connect(saveButton, &QPushButton::clicked, this, &ReportDesigner::save);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (m_engine)
            m_engine->print(printer);
    });
    setText(emptyTemplate());
}

ReportDesigner::~ReportDesigner() = default;

QString ReportDesigner::emptyTemplate()
{
    return QStringLiteral(
        "<report page=\"A4\" orientation=\"portrait\" margins=\"15\">\n"
        "  <variable name=\"id\" type=\"int\" mandatory=\"true\"/>\n"
        "  <header>\n  </header>\n"
        "  <body>\n  </body>\n"
        "  <footer>\n    <p align=\"right\">{{page}} / {{pages}}</p>\n  </footer>\n"
        "</report>\n");
}

QString ReportDesigner::text() const
{
    return m_editor->toPlainText();
}

void ReportDesigner::setText(const QString &text)
{
    m_editor->setPlainText(text);
    m_editor->document()->setModified(false);
    render();
}

bool ReportDesigner::isModified() const
{
    return m_editor->document()->isModified();
}

QString ReportDesigner::errorText() const
{
    return m_errors->text();
}

void ReportDesigner::setEngine(QObject *engine)
{
    m_engine = qobject_cast<ReportEngine *>(engine);
    render();
}

void ReportDesigner::setDocumentId(int id)
{
    m_documentId->setText(QString::number(id));
    render();
}

void ReportDesigner::render()
{
    m_renderTimer->stop();
    if (!m_engine)
        m_engine = new ReportEngine(this);
    const QString name = m_fileName.isEmpty() ? tr("novi.lrxml") : QFileInfo(m_fileName).fileName();
    m_engine->loadFromString(text().toUtf8(), name);
    m_engine->setReportVariable(QStringLiteral("id"), m_documentId->text().toInt());
    QStringList errors = m_engine->pageErrors();
    m_errors->setText(errors.join(QLatin1Char('\n')));
    m_errors->setVisible(!errors.isEmpty());
    m_preview->updatePreview();
    emit rendered();
}

QString ReportDesigner::reportFolder() const
{
    const QString folder = QDir::current().filePath(QStringLiteral("data/report"));
    QDir().mkpath(folder);
    return folder;
}

// The designer's user may be trusted with templates, not with the machine: a path given to
// "Otvori" or "Snimi" (by the dialog, or by a symbolic link or ".." inside the folder)
// counts for where it really leads. A file not made yet leads where its folder does.
QString ReportDesigner::insideReportFolder(const QString &path)
{
    const QString folder = QFileInfo(reportFolder()).canonicalFilePath();
    const QFileInfo info(path);
    QString real;
    if (info.exists() || info.isSymLink()) {
        real = info.canonicalFilePath();
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!parent.isEmpty() && !info.fileName().isEmpty())
            real = parent + QLatin1Char('/') + info.fileName();
    }
    if (!folder.isEmpty() && real.startsWith(folder + QLatin1Char('/')))
        return real;
    qWarning() << objectName() << "Putanja izvan foldera izvjestaja odbijena" << path;
    QMessageBox box(QMessageBox::Warning, tr("Report designer"),
                    tr("Izvjestaji se otvaraju i snimaju samo u folderu %1.").arg(reportFolder()), QMessageBox::Ok,
                    this);
    box.setInformativeText(path);
    Baza::runDialog(&box);
    return QString();
}

bool ReportDesigner::openFile(const QString &path)
{
    if (insideReportFolder(path).isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors->setText(tr("Ne moze se otvoriti %1: %2").arg(path, file.errorString()));
        m_errors->setVisible(true);
        return false;
    }
    m_fileName = path;
    setWindowTitle(tr("Report designer") + QStringLiteral(" - ") + QFileInfo(path).fileName());
    setText(QString::fromUtf8(file.readAll()));
    return true;
}

bool ReportDesigner::saveFile(const QString &path)
{
    // Written where the path really leads: the replacement must not turn a link into a
    // file of its own, nor follow it out of the folder.
    const QString real = insideReportFolder(path);
    if (real.isEmpty())
        return false;
    QSaveFile file(real);
    if (!file.open(QIODevice::WriteOnly) || file.write(text().toUtf8()) < 0 || !file.commit()) {
        m_errors->setText(tr("Ne moze se snimiti %1: %2").arg(path, file.errorString()));
        m_errors->setVisible(true);
        qWarning() << objectName() << "Snimanje nije uspjelo" << path << file.errorString();
        return false;
    }
    m_fileName = path;
    setWindowTitle(tr("Report designer") + QStringLiteral(" - ") + QFileInfo(path).fileName());
    m_editor->document()->setModified(false);
    return true;
}

void ReportDesigner::open()
{
    QFileDialog dialog(this, tr("Otvori izvjestaj"), reportFolder(), tr("Izvjestaji (*.lrxml)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (Baza::runDialog(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        openFile(dialog.selectedFiles().first());
}

bool ReportDesigner::save()
{
    if (!m_fileName.isEmpty())
        return saveFile(m_fileName);
    QFileDialog dialog(this, tr("Snimi izvjestaj"), reportFolder(), tr("Izvjestaji (*.lrxml)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("lrxml"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (Baza::runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return saveFile(dialog.selectedFiles().first());
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    if (!isModified()) {
        event->accept();
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Report designer"), tr("Snimiti izmjene izvjestaja?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    const int answer = Baza::runDialog(&box);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
        event->ignore();
    else
        event->accept();
}
