#pragma once

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QToolButton;

/// Shows the last line a keypad (`KeyPad`) has read: in the scenarios, the code last
/// scanned at an exit gate. Configurations call `setViewee` with the keypad's path or
/// configuration id. The hidden test button types a line into the keypad as if its device
/// had sent it. GUI thread only.
class KeyPadForm : public QWidget
{
    Q_OBJECT

public:
    /// Asks for the test line; returns an empty text when the operator cancels. Tests
    /// replace it to answer without a screen.
    using Prompt = std::function<QString(QWidget *parent, const QString &title, const QString &label)>;

    Q_INVOKABLE explicit KeyPadForm(QWidget *parent = nullptr);

    /// An empty prompt restores the input dialog.
    static void setPrompt(Prompt prompt);

    struct Ui
    {
        QGroupBox *group = nullptr;
        QLabel *icon = nullptr;
        QLabel *text = nullptr;
        QToolButton *test = nullptr;
    };
    const Ui &ui() const { return m_ui; }

signals:
    /// A test line with CR appended, for the keypad to read.
    void testData(const QByteArray &data);

public slots:
    void setViewee(QString path);

private slots:
    void on_test_clicked();

private:
    void buildUi();

    Ui m_ui;
    static Prompt s_prompt;
};
