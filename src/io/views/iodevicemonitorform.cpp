#include "io/views/iodevicemonitorform.h"

#include "core/object.h"
#include "core/systemclock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr qint64 kBurstGapMs = 100;

QByteArray withLineEnding(QByteArray bytes, const QString &mode)
{
    if (mode == QLatin1String("CRLF"))
        return bytes + "\r\n";
    if (mode == QLatin1String("CR"))
        return bytes + '\r';
    if (mode == QLatin1String("LF"))
        return bytes + '\n';
    if (mode == QLatin1String("HEX"))
        return QByteArray::fromHex(bytes.replace(' ', QByteArray()));
    return bytes;
}

QComboBox *modeBox(const QStringList &items, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

QCheckBox *checkBox(const QString &text, const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}
} // namespace

IODeviceMonitorForm::IODeviceMonitorForm(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    setAttribute(Qt::WA_DeleteOnClose);
}

IODeviceMonitorForm::~IODeviceMonitorForm() = default;

void IODeviceMonitorForm::buildUi()
{
    setObjectName(QStringLiteral("IODeviceMonitorForm"));
    resize(869, 503);
    setWindowTitle(QStringLiteral("Communication monitor"));
    setWindowIcon(QIcon(QStringLiteral(":/RES/rs232.png")));
    const QStringList lineModes{"CRLF", "CR", "LF", "HEX", "-"};

    auto *grid = new QGridLayout;
    m_ui.writeLog = checkBox(QStringLiteral("Log TX"), QStringLiteral("writeLog"), this);
    m_ui.writeEcho = checkBox(QStringLiteral("eho"), QStringLiteral("writeEcho"), this);
    m_ui.write = new QLineEdit(this);
    m_ui.write->setObjectName(QStringLiteral("write"));
    m_ui.writeMode = modeBox(lineModes, QStringLiteral("writeMode"), this);
    m_ui.pushButton = new QPushButton(QStringLiteral("clear"), this);
    m_ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    m_ui.readLog = checkBox(QStringLiteral("Log RX"), QStringLiteral("readLog"), this);
    m_ui.readEcho = checkBox(QStringLiteral("eho"), QStringLiteral("readEcho"), this);
    m_ui.read = new QLineEdit(this);
    m_ui.read->setObjectName(QStringLiteral("read"));
    m_ui.readMode = modeBox(lineModes, QStringLiteral("readMode"), this);
    m_ui.logMode = modeBox({"TEXT", "HEX", "DEC"}, QStringLiteral("logMode"), this);
    grid->addWidget(m_ui.writeLog, 1, 0);
    grid->addWidget(m_ui.writeEcho, 1, 1);
    grid->addWidget(m_ui.write, 1, 2);
    grid->addWidget(m_ui.writeMode, 1, 3);
    grid->addWidget(m_ui.pushButton, 1, 4);
    grid->addWidget(m_ui.readLog, 2, 0);
    grid->addWidget(m_ui.readEcho, 2, 1);
    grid->addWidget(m_ui.read, 2, 2);
    grid->addWidget(m_ui.readMode, 2, 3);
    grid->addWidget(m_ui.logMode, 2, 4);

    m_ui.log = new QTextEdit(this);
    m_ui.log->setObjectName(QStringLiteral("log"));
    auto *column = new QVBoxLayout;
    column->addLayout(grid);
    column->addWidget(m_ui.log);
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(column);

    connect(m_ui.pushButton, &QPushButton::clicked, m_ui.log, &QTextEdit::clear);
    m_ui.write->installEventFilter(this);
    m_ui.read->installEventFilter(this);
    QMetaObject::connectSlotsByName(this);
}

void IODeviceMonitorForm::setIODevice(QString path)
{
    QObject *device = Object::findObject(path);
    if (!device) {
        qCritical() << objectName() << " Ne mogu da pronadjem uredjaj " << path;
        return;
    }
    assignIODevice(device);
}

void IODeviceMonitorForm::assignIODevice(QObject *device)
{
    if (!device)
        return;
    if (m_device && m_device != device) {
        disconnect(m_device, nullptr, this, nullptr);
        disconnect(this, nullptr, m_device, nullptr);
    }
    m_device = device;
    setWindowTitle(device->objectName());
    if (QString::fromLatin1(device->metaObject()->className()).toLower().contains(QLatin1String("tcp")))
        setWindowIcon(QIcon(QStringLiteral(":/RES/rj45.png")));
    connect(device, SIGNAL(received(QByteArray)), this, SLOT(read(QByteArray)), Qt::UniqueConnection);
    connect(device, SIGNAL(sent(QByteArray)), this, SLOT(write(QByteArray)), Qt::UniqueConnection);
    connect(this, SIGNAL(received(QByteArray)), device, SLOT(read(QByteArray)), Qt::UniqueConnection);
    connect(this, SIGNAL(sent(QByteArray)), device, SLOT(write(QByteArray)), Qt::UniqueConnection);
}

QString IODeviceMonitorForm::render(const QByteArray &data, const QString &logMode, bool received)
{
    if (logMode == QLatin1String("HEX")) {
        QString text;
        for (const char c : data)
            text += QStringLiteral(" %1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
        return text;
    }
    if (logMode == QLatin1String("DEC")) {
        QString text;
        for (const char c : data)
            text += QStringLiteral("%1 ").arg(uchar(c), 3, 10, QLatin1Char('0'));
        return text;
    }
    if (received) {
        QByteArray printable = data;
        return QString::fromUtf8(printable.replace('\0', QByteArray()));
    }
    return QString::fromUtf8(data.constData());
}

// Bytes that come in pieces less than 100 ms apart share one stamped line; a change of
// direction always starts a new one.
void IODeviceMonitorForm::logChunk(const QByteArray &data, bool received)
{
    QString text = render(data, m_ui.logMode->currentText(), received);
    const QDateTime now = SystemClock::now();
    QDateTime &last = received ? lastReceived : lastSent;
    const bool directionChanged = received ? m_lastWasSent : !m_lastWasSent;
    const bool stamped = !last.isValid() || last.addMSecs(kBurstGapMs) < now || directionChanged;
    if (stamped)
        text.prepend(now.toString(received ? QStringLiteral("\r\nHH:mm:ss.zzz <- ") : QStringLiteral("\r\nHH:mm:ss.zzz -> ")));
    last = now;
    if ((received ? m_ui.readLog : m_ui.writeLog)->isChecked())
        emit logData(text);
    if (stamped)
        m_ui.log->append(text);
    else
        m_ui.log->insertPlainText(text);
    m_lastWasSent = !received;
}

void IODeviceMonitorForm::read(const QByteArray &data)
{
    receivedBytes += data.size();
    logChunk(data, true);
}

qint64 IODeviceMonitorForm::write(const QByteArray &data)
{
    sentBytes += data.size();
    logChunk(data, false);
    return data.size();
}

QByteArray IODeviceMonitorForm::sendBytes(const QString &line, const QString &mode)
{
    QByteArray bytes = line.toUtf8();
    // The doubled backslash goes first, so "\\r" ends up as a carriage return: the way
    // operators have always typed it here.
    bytes.replace("\\\\", "\\");
    bytes.replace("\\r", "\r");
    bytes.replace("\\n", "\n");
    bytes.replace("\\t", "\t");
    for (int at = bytes.indexOf("\\x"); at >= 0; at = bytes.indexOf("\\x")) {
        const QByteArray digits = bytes.mid(at + 2, 2);
        bytes.replace(at, 2 + digits.size(), QByteArray::fromHex(digits));
    }
    return withLineEnding(bytes, mode);
}

QByteArray IODeviceMonitorForm::injectBytes(const QString &line, const QString &mode)
{
    return withLineEnding(line.toUtf8(), mode);
}

void IODeviceMonitorForm::on_write_returnPressed()
{
    m_lastWriteLine = m_ui.write->displayText();
    const QByteArray bytes = sendBytes(m_lastWriteLine, m_ui.writeMode->currentText());
    m_ui.write->clear();
    emit sent(bytes);
}

void IODeviceMonitorForm::on_read_returnPressed()
{
    m_lastReadLine = m_ui.read->displayText();
    const QByteArray bytes = injectBytes(m_lastReadLine, m_ui.readMode->currentText());
    m_ui.read->clear();
    emit received(bytes);
}

// One line of history per input line: the Up arrow brings back the last one entered.
bool IODeviceMonitorForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Up) {
        if (watched == m_ui.write) {
            m_ui.write->setText(m_lastWriteLine);
            return true;
        }
        if (watched == m_ui.read) {
            m_ui.read->setText(m_lastReadLine);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
