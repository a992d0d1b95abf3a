#pragma once

#include <QPointer>
#include <QPrinter>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QTimer;
class ReportEngine;

/// The report designer window: a template's text in an editor, opened from and saved to
/// files under "data/report/", a document id to fill it with, and a pane that shows the
/// pages of what is typed, with load and fill-in errors above it. Closing with unsaved
/// changes asks first (through the dialog runner). Renders through the engine it is given
/// (`setEngine`), or an engine of its own. GUI thread.
class ReportDesigner : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ReportDesigner(QWidget *parent = nullptr);
    ~ReportDesigner() override;

    /// An empty template: page set-up, the variable "id", header, body and footer.
    static QString emptyTemplate();

    QString fileName() const { return m_fileName; }
    QString text() const;
    void setText(const QString &text);
    bool isModified() const;
    /// The errors shown above the pane, one per line; empty when the template rendered.
    QString errorText() const;
    ReportEngine *engine() const { return m_engine; }

public slots:
    void setEngine(QObject *engine);
    void setDocumentId(int id);
    /// Renders the editor's text into the pane now.
    void render();
    /// Both take only a path that leads into the report folder ("data/report/" under the
    /// working folder); any other is refused with a message and false.
    bool openFile(const QString &path);
    bool saveFile(const QString &path);
    /// Asks for a template under "data/report/" and opens it.
    void open();
    /// Saves to the current file, or asks for a name under "data/report/" first.
    bool save();

signals:
    void rendered();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString reportFolder() const;
    /// Where `path` really leads (links and ".." resolved) when that is inside the report
    /// folder; otherwise empty, after telling the user (through the dialog runner).
    QString insideReportFolder(const QString &path);

    QPointer<ReportEngine> m_engine;
    QPlainTextEdit *m_editor = nullptr;
    QLineEdit *m_documentId = nullptr;
    QLabel *m_errors = nullptr;
    QPrinter m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
    QTimer *m_renderTimer = nullptr;
    QString m_fileName;
};
