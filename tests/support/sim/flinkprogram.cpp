#include "flinkprogram.h"

#include <QDateTime>
#include <QFile>

FLinkProgram::FLinkProgram(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_dir(folder)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &FLinkProgram::poll);
    m_timer.start();
}

void FLinkProgram::setItem(int id, const QByteArray &name, double price, int tax)
{
    m_items[id] = name + ';' + QByteArray::number(price, 'f', 2) + ";0.000;1;1;" + QByteArray::number(tax) + ";0";
}

void FLinkProgram::setReport(qint64 totalCents, qint64 refundCents, int closure)
{
    m_totalCents = totalCents;
    m_refundCents = refundCents;
    m_closure = closure;
}

void FLinkProgram::poll()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList files = m_dir.entryList({ QStringLiteral("*.inp") }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (!m_taking)
            return;
        if (!m_seen.contains(name))
            m_seen.insert(name, now);
        if (now - m_seen.value(name) < m_delayMs)
            continue;
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        file.close();
        file.remove();
        m_seen.remove(name);
        m_commands << content;
        if (m_stopAfter != '\0' && content.startsWith(m_stopAfter)) {
            m_stopAfter = '\0';
            m_taking = false;
        }
        const QString base = name.chopped(4);
        QByteArray text = answer(content);
        if (m_emptyLine) {
            text += "\r\n\r\nSOk\r\n";
            m_emptyLine = false;
        }
        QByteArray garbage;
        for (const QByteArray &line : qAsConst(m_garbage))
            garbage += line + "\r\n";
        text.prepend(garbage);
        m_garbage.clear();
        if (m_swallowSettling && text.contains("LastReceiptNumber")) {
            m_swallowSettling = false;
            continue;
        }
        if (m_swallow) {
            m_swallow = false;
            if (m_lateMs >= 0)
                QTimer::singleShot(m_lateMs, this, [this, base, text] { writeAnswer(base, text); });
            continue;
        }
        if (m_lockMs > 0) {
            const QString answerPath = m_dir.filePath(base + QStringLiteral(".in$"));
            m_dir.mkdir(base + QStringLiteral(".in$"));
            QTimer::singleShot(m_lockMs, this, [this, answerPath, base, text] {
                QDir(answerPath).removeRecursively();
                writeAnswer(base, text);
            });
            m_lockMs = 0;
            continue;
        }
        writeAnswer(base, text);
    }
}

void FLinkProgram::writeAnswer(const QString &base, const QByteArray &text)
{
    QFile out(m_dir.filePath(base + QStringLiteral(".in$")));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text);
    m_answers << text;
}

QByteArray FLinkProgram::answer(const QByteArray &content)
{
    const char code = content.isEmpty() ? '?' : content.at(0);
    const QByteArray data = content.mid(content.indexOf(';') + 1);
    if (m_failures.contains(code)) {
        // A refused receipt command leaves no receipt open.
        if (code == 'S' || code == 'T' || code == 'K')
            m_due = m_paid = 0;
        return m_failures.take(code) + "\r\n";
    }
    const QByteArray ok = QByteArray(1, code) + "Ok";
    switch (code) {
    case 'K': return ok + "\r\n";
    case 'S': {
        const QList<QByteArray> f = data.split(';');
        m_due += f.value(1).toDouble() * f.value(2).toDouble();
        return ok + "\r\n";
    }
    case 'T': {
        const QList<QByteArray> f = data.split(';');
        const bool rest = f.value(1).isEmpty();
        m_paid += f.value(1).toDouble();
        if (!rest && m_paid + 0.005 < m_due)
            return ok + "\r\n";
        m_due = m_paid = 0;
        return ok + "\r\nJOk;LastReceiptNumber;" + QByteArray::number(++m_receiptNumber) + "\r\n";
    }
    case 'V':
        if (data.startsWith("A") || data.startsWith("E")) {
            return "WOk;" + QByteArray::number(m_closure) + ",0," + QByteArray::number(m_totalCents) + ",0,0,0,"
                + QByteArray::number(m_refundCents) + ",0,0\r\n";
        }
        return ok + "\r\n";
    case 'L':
        if (data.startsWith("ReadArticle;")) {
            const int id = data.split(';').value(1).toInt();
            return "JOk;ReadArticle;" + QByteArray::number(id) + ";" + m_items.value(id) + "\r\n";
        }
        return ok + "\r\n";
    case 'U': {
        const QList<QByteArray> f = data.split(';');
        m_items[f.value(7).toInt()]
            = f.value(0) + ';' + f.value(1) + ";0.000;1;1;" + QByteArray::number(f.value(5).toInt() - 1) + ";0";
        return "UOk;" + data + "\r\n";
    }
    case 'E': return "EOk;" + data + "\r\n";
    case 'N':
        if (!receiptOpen())
            return "NErr;Nema otvorenog racuna\r\n";
        m_due = m_paid = 0;
        return ok + "\r\n";
    default: return ok + "\r\n";
    }
}
