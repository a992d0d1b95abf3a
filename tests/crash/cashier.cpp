#include "cashier.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>

Cashier::Cashier(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(20);
    connect(m_timer, &QTimer::timeout, this, &Cashier::tick);
}

void Cashier::start()
{
    m_barcodes = QString::fromLocal8Bit(qgetenv("KELVORA_CASHIER_BARCODES")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool ok = false;
    const int pause = qEnvironmentVariableIntValue("KELVORA_CASHIER_PAUSE", &ok);
    if (ok)
        m_pause = pause;
    say(QStringLiteral("started"));
    m_timer->start();
}

void Cashier::say(const QString &line)
{
    const QByteArray text = "cashier " + line.toUtf8() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stdout);
    fflush(stdout);
}

QWidget *Cashier::salesScreen() const
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->inherits("Retail") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

int Cashier::lineCount(QWidget *screen) const
{
    auto *table = screen->findChild<QTableView *>(QStringLiteral("itemsTable"));
    return table && table->model() ? table->model()->rowCount() : -1;
}

// The dialogs a sale can raise. Each is named once in the progress, so the driver can tell
// what the cashier was shown.
bool Cashier::answerDialogs()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isModal()) {
                modal = widget;
                break;
            }
        }
    }
    if (!modal)
        return false;
    if (modal->objectName() == QLatin1String("SelectShiftUser")) {
        auto *table = modal->findChild<QTableView *>(QStringLiteral("tableView"));
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (table && table->model() && table->model()->rowCount() > 0 && dialog) {
            table->selectRow(0);
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
                if (button->text() == QLatin1String("Potvrdi")) {
                    say(QStringLiteral("user chosen"));
                    button->click();
                    return true;
                }
            }
        }
        return false;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QString text = box->text().simplified();
        say(QStringLiteral("message ") + text);
        if (QAbstractButton *button = box->buttons().value(0))
            button->click();
        else
            box->reject();
        return true;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        say(QStringLiteral("dialog ") + dialog->metaObject()->className() + QLatin1Char(' ') + dialog->objectName()
            + QStringLiteral(" closed"));
        dialog->reject();
        return true;
    }
    return false;
}

void Cashier::tick()
{
    if (answerDialogs() || m_closing)
        return;
    QWidget *screen = salesScreen();
    if (!screen)
        return;
    const int lines = lineCount(screen);
    switch (m_step) {
    case Step::WaitScreen:
        if (lines < 0)
            return;
        say(QStringLiteral("screen ready lines %1").arg(lines));
        m_step = lines >= m_barcodes.size() ? Step::Pay : Step::Scan;
        break;
    case Step::Scan: {
        auto *search = screen->findChild<QLineEdit *>(QStringLiteral("searchString"));
        if (!search || lines < 0)
            return;
        if (lines >= m_barcodes.size()) {
            m_step = Step::Pay;
            break;
        }
        // A line per barcode: the lines the screen holds are the scans done before.
        search->clear();
        QTest::keyClicks(search, m_barcodes.at(lines));
        QTest::keyClick(search, Qt::Key_Return);
        if (lineCount(screen) == lines + 1)
            say(QStringLiteral("scan %1 done").arg(lines + 1));
        else
            say(QStringLiteral("scan %1 not taken").arg(lines + 1));
        break;
    }
    case Step::Pay:
        QMetaObject::invokeMethod(screen, "payCash");
        say(QStringLiteral("paid"));
        m_step = Step::Close;
        break;
    case Step::Close: {
        auto *close = screen->findChild<QAbstractButton *>(QStringLiteral("printDocument"));
        if (!close || !close->isEnabled())
            return;
        say(QStringLiteral("close pressed"));
        // The close runs the whole completion (save, printer, upload hand-over) in a nested
        // event loop. It runs outside this tick, so the timer keeps firing in that loop
        // (a timer never fires inside its own slot) and answers the dialogs it raises.
        m_closing = true;
        m_timer->start(m_pause);
        QTimer::singleShot(0, this, [this, button = QPointer<QAbstractButton>(close)] {
            if (button)
                button->click();
            m_closing = false;
            QWidget *screen = salesScreen();
            const int left = screen ? lineCount(screen) : -1;
            say(left == 0 ? QStringLiteral("sale done") : QStringLiteral("sale still open lines %1").arg(left));
            // A sale the program kept open is closed again after a look at the screen, as a
            // cashier would press once more.
            m_step = left == 0 || ++m_attempts >= 3 ? Step::Done : Step::Pay;
            if (m_step == Step::Pay)
                m_timer->start(2000);
        });
        return;
    }
    case Step::Done:
        // The timer keeps running: a dialog raised after the sale (the start's own, once its
        // journal match has ended behind the sale) is answered too.
        return;
    }
    m_timer->start(m_pause);
}

extern "C" Q_DECL_EXPORT void qt_testability_init()
{
    auto *cashier = new Cashier(qApp);
    cashier->start();
}
