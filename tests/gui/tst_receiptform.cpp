// The receipt text form: the printer's text shown as laid out, and the user's answer to
// "print it?".
#include "gui/modaldialog.h"
#include "gui/receiptform.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Drives the real receipt form through its child widgets, which the two helpers look up by object
// name. The first tests set a text or inspect a fresh form directly. The last one goes through
// ReceiptForm::confirmPrint(), which builds its own dialog, so the test reaches that dialog
// through a runner installed in ModalDialog. The runner is shared state, and cleanup() takes it
// out again after each run.
QPlainTextEdit *textArea(QDialog *form)
{
    return form->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
}

// The form has to own a button box named "buttonBox", because the lookup result is dereferenced at
// once.
QPushButton *button(QDialog *form, QDialogButtonBox::StandardButton which)
{
    return form->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
}
} // namespace

class TestReceiptForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every data row, even a failed one, so a runner that refers to a
    // finished test's local variables does not stay installed.
    void cleanup() { ModalDialog::setRunner(nullptr); }

    void showsTheTextWithoutNulCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Added as a QChar because a NUL inside a string literal would end the conversion to
        // QString at that point.
        const QChar nul(0);
        QTest::newRow("NUL between lines")
            << QString("KAFA      1.00\n") + nul + nul + "SOK       2.50\n" + nul << "KAFA      1.00\nSOK       2.50\n";
        // The carriage return goes, while the tab and the leading and trailing spaces stay, since
        // they carry the layout of a receipt.
        QTest::newRow("spaces and tabs kept") << "  A\t B  \r\n" << "  A\t B  \n";
        QTest::newRow("empty text clears the ruler") << "" << "";
    }
    void showsTheTextWithoutNulCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ReceiptForm form;
        // A fresh form already holds 50 characters. Without this check the empty-text row would
        // pass even if setText() did nothing.
        QCOMPARE(textArea(&form)->toPlainText().size(), 50);
        form.setText(text);
        QCOMPARE(textArea(&form)->toPlainText(), shown);
    }

    void looksLikeAReceipt()
    {
        ReceiptForm form;
        QCOMPARE(form.objectName(), QStringLiteral("ReceiptForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tekst"));
        QCOMPARE(form.size(), QSize(492, 656));
        QCOMPARE(form.font().family(), QStringLiteral("Ubuntu Mono"));
        // The text area has its own font, the system's fixed-width one, and does not take over the
        // form's family.
        QCOMPARE(textArea(&form)->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QVERIFY(!textArea(&form)->isReadOnly());
        QCOMPARE(button(&form, QDialogButtonBox::Ok)->text(), QStringLiteral("Štampaj"));
        QCOMPARE(button(&form, QDialogButtonBox::Cancel)->text(), QStringLiteral("Odustani"));
    }

    void theAnswerDecidesThePrinting_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("print");
        QTest::newRow("Štampaj") << "print" << true;
        QTest::newRow("Odustani") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("window closed") << "close" << false;
    }
    void theAnswerDecidesThePrinting()
    {
        QFETCH(QString, answer);
        QFETCH(bool, print);
        QString title;
        QString shown;
        // Starts as true, so the last check fails if the runner is not called at all.
        bool hadParent = true;
        // Runs the real modal loop and answers from inside it, as the user would.
        ModalDialog::setRunner([&](QDialog *dialog) {
            title = dialog->windowTitle();
            shown = textArea(dialog)->toPlainText();
            hadParent = dialog->parentWidget() != nullptr;
            // Queued before exec() and delivered once the modal loop runs. With the dialog as
            // context, the call is dropped if the dialog is gone by then.
            QTimer::singleShot(0, dialog, [dialog, answer] {
                // Typing works because the area is editable, and it must not change the answer.
                // The text was read earlier, so the typed words do not reach the comparison.
                QTest::keyClicks(textArea(dialog), QStringLiteral("typed by the user"));
                if (answer == "print")
                    button(dialog, QDialogButtonBox::Ok)->click();
                else if (answer == "cancel")
                    button(dialog, QDialogButtonBox::Cancel)->click();
                else if (answer == "escape")
                    QTest::keyClick(dialog, Qt::Key_Escape);
                else
                    dialog->close();
            });
            return dialog->exec();
        });
        QCOMPARE(ReceiptForm::confirmPrint(QStringLiteral("Fiskalni račun"), QStringLiteral("UKUPNO 3.50")), print);
        QCOMPARE(title, QStringLiteral("Fiskalni račun"));
        QCOMPARE(shown, QStringLiteral("UKUPNO 3.50"));
        QVERIFY(!hadParent);
    }
};

QTEST_MAIN(TestReceiptForm)
#include "tst_receiptform.moc"
