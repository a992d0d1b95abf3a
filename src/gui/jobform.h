#pragma once

#include <QPointer>
#include <QWidget>

class Job;
namespace Ui {
class JobForm;
}

/// The progress window of one job: name, progress bar, error count and last error, a stop
/// button and a foldable error log. A window of its own, deleted when closed; it holds its
/// job while open. GUI thread only; a job updated on another thread reaches it queued.
class JobForm : public QWidget
{
    Q_OBJECT

public:
    explicit JobForm(QWidget *parent = nullptr);
    ~JobForm() override;

    void setJob(Job *job);

    /// Opens a window for `job`; the job centre calls it for every unfinished job.
    static void openFor(Job *job);
    /// Moves the window to a corner of the main window's working area (of the screen
    /// without one) where it, with the frame a window manager adds, covers no tool bar.
    void placeClearOfToolBars();

    /// The dynamic property naming the document a job works on (an int id), set by whoever
    /// starts a document's job; a window follows that document's later verdict by it.
    static constexpr const char *kDocumentProperty = "documentId";
    /// The document's number was saved after its job ended (the printer's late answer, the
    /// journal, a fiscalisation from the document browser): every window of a job on that
    /// document closes, as a successful job's does, and no longer says it failed.
    static void documentNumbered(int documentId);

public slots:
    void setTotal(int total);
    void setCompleted(int completed);
    void setErrorCount(int count);
    void setLastError(QString text);
    void onJobFinished(bool success);
    void delayedClose(int ms);
    void showDetails();
    void hideDetails();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_details_clicked();

private:
    void updateProgressText();
    void fixHeight(int height);

    Ui::JobForm *ui;
    QPointer<Job> m_job;
    bool m_finished = false;
};
