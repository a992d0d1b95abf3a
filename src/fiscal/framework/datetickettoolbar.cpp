#include "datetickettoolbar.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"

#include <QAction>
#include <QDebug>
#include <QInputDialog>

namespace {
// A call text argument: commas, parentheses and "::" must not change the call, and an empty
// text still has to reach a one-argument slot (a lone NUL decodes to the empty text).
QString callArgument(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("%00");
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}
} // namespace

DateTicketToolBar::DateTicketToolBar(QWidget *parent)
    : QToolBar(parent)
{
    connect(this, &QObject::objectNameChanged, this, &QWidget::setWindowTitle);
    m_action = new QAction(QIcon(QStringLiteral(":/RES/barcode.png")), tr("Barcode Ulaznica"), this);
    connect(m_action, &QAction::triggered, this, &DateTicketToolBar::printTicket);
    addAction(m_action);
    connect(this, &QObject::objectNameChanged, m_action, &QAction::setToolTip);
}

void DateTicketToolBar::setItem(QString item)
{
    if (item == m_item)
        return;
    m_item = item;
    emit itemChanged(item);
}

void DateTicketToolBar::setPrinter(QString printer)
{
    if (printer == m_printer)
        return;
    if (!Object::findObject(printer)) {
        qCritical() << objectName() << "nije pronadjen stampac" << printer;
        return;
    }
    m_printer = printer;
    emit printerChanged(printer);
}

QString DateTicketToolBar::ticketCode(const QString &item, const QDateTime &time)
{
    QString code = item + time.toString(QStringLiteral("yyMMddhhmm"));
    int check = 0;
    for (const QChar c : qAsConst(code)) {
        if (c.unicode() < 256)
            check ^= c.unicode() & 0x0f;
    }
    return code + QChar('A' + check);
}

void DateTicketToolBar::printTicket()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Barcode ulaznica"));
    dialog.setLabelText(tr("Komentar:"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    if (Baza::runDialog(&dialog) != QDialog::Accepted)
        return;
    QObject *printer = Object::findObject(m_printer);
    if (!printer)
        return;
    const QString code = ticketCode(m_item, SystemClock::now());
    qDebug() << objectName() << "generisana ulaznica T" + code;
    Object::invoke(printer, QStringLiteral("test()"));
    Object::invoke(printer, QStringLiteral("openTicket()"));
    Object::invoke(printer, QStringLiteral("printTicketText(%1)").arg(callArgument(dialog.textValue())));
    Object::invoke(printer, QStringLiteral("barCode(%1,51)").arg(callArgument(QStringLiteral("T") + code)));
    Object::invoke(printer, QStringLiteral("closeTicket()"));
}
