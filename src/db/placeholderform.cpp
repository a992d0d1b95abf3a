/*
 * Builds a dialog of question rows and gives back the entered answers by label. addRow makes a
 * plain line edit or, for a serial port question, an editable list filled by serialDevices and
 * preset by proposal. Both kinds are kept in m_rows as a label with a line edit, so edit and value
 * read them alike. Rows must be added one after another, since proposal looks at the earlier ones,
 * and finish comes last because it measures them all.
 */
#include "db/placeholderform.h"

#include "db/sqlscript.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString s_deviceFolder = QStringLiteral("/dev");
} // namespace

PlaceholderForm::PlaceholderForm(QWidget *parent)
    : QDialog(parent)
    , m_form(new QFormLayout)
    , m_content(new QWidget)
{
    setWindowTitle(QStringLiteral("Konfiguracija aplikacije"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    // From here m_content owns the form layout, and the scroll area then owns m_content.
    m_content->setLayout(m_form);
    scroll->setWidget(m_content);
    layout->addWidget(scroll);
}

void PlaceholderForm::addRow(const QString &label, const QString &defaultValue)
{
    const QString shown = SqlScript::isMasked(label) ? label.mid(1) : label;
    if (!SqlScript::isSecret(label) && asksForSerialPort(label, defaultValue)) {
        auto *list = new QComboBox(m_content);
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setMinimumHeight(35);
        const QStringList devices = serialDevices(s_deviceFolder);
        // The scenario's default names the port each device is meant for (the printer on
        // COM1, the reader on COM2): the first device for every question put a till's printer
        // and its reader on one line, and a car park's four devices on another's.
        if (!devices.contains(defaultValue))
            list->addItem(defaultValue);
        list->addItems(devices);
        // Must follow the filling, because an empty list selects its first item when items arrive.
        // The new row is not in m_rows yet, so it cannot block its own default.
        list->setCurrentText(proposal(defaultValue, devices));
        m_form->addRow(shown, list);
        m_rows.append({label, list->lineEdit()});
        return;
    }
    auto *edit = new QLineEdit(defaultValue, m_content);
    edit->setMinimumHeight(35);
    if (SqlScript::isSecret(label))
        edit->setEchoMode(QLineEdit::Password);
    m_form->addRow(shown, edit);
    m_rows.append({label, edit});
}

QString PlaceholderForm::proposal(const QString &defaultValue, const QStringList &devices) const
{
    QStringList taken;
    for (const auto &row : m_rows) {
        // The line edit of an editable list is a child of that list, while a plain one sits in
        // m_content; only list rows count as holding a device.
        if (qobject_cast<QComboBox *>(row.second->parentWidget()))
            taken << row.second->text();
    }
    // With only /dev/ttyUSB0 present, three questions defaulting to COM1 get COM1, /dev/ttyUSB0
    // and an empty text.
    if (!taken.contains(defaultValue))
        return defaultValue;
    // Two questions of one scenario naming one device: the second gets a device no other
    // question holds, or nothing, so that the operator has to choose it.
    for (const QString &device : devices) {
        if (!taken.contains(device))
            return device;
    }
    return QString();
}

bool PlaceholderForm::asksForSerialPort(const QString &label, const QString &defaultValue)
{
    static const QRegularExpression serial(QStringLiteral("^(COM[0-9]+|/dev/tty\\S+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The label prefix is case-sensitive but the port name is not: "Port A" with "com3" matches,
    // "port A" does not.
    return label.startsWith(QLatin1String("Port ")) && serial.match(defaultValue.trimmed()).hasMatch();
}

QStringList PlaceholderForm::serialDevices(const QString &folder)
{
    const QDir dir(folder);
    QStringList devices;
    for (const QString &kind : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"), QStringLiteral("ttyS")}) {
        // Device nodes are not regular files, so QDir lists them only with the System filter.
        QStringList names = dir.entryList({kind + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        // ttyS2 before ttyS10.
        std::sort(names.begin(), names.end(), [&kind](const QString &a, const QString &b) {
            return a.mid(kind.size()).toInt() < b.mid(kind.size()).toInt();
        });
        for (const QString &name : qAsConst(names))
            devices << dir.filePath(name);
    }
    return devices;
}

void PlaceholderForm::setDeviceFolder(const QString &folder)
{
    s_deviceFolder = folder;
}

void PlaceholderForm::finish()
{
    auto *ok = new QPushButton(QStringLiteral("OK"), m_content);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_form->addRow(QString(), ok);

    // Measured after the button is added, so that its row counts too.
    const QSize content = m_content->sizeHint();
    QSize screen(content.width(), content.height());
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    // The screen limit wins over the minimum of 500: content 320 wide on a screen 480 wide gives
    // 480.
    resize(qMin(qMax(500, content.width()), screen.width()), qMin(content.height(), screen.height()));
}

QLineEdit *PlaceholderForm::edit(const QString &label) const
{
    // Labels are compared as passed to addRow, leading "*" included; of two equal labels the first
    // row answers.
    for (const auto &row : m_rows) {
        if (row.first == label)
            return row.second;
    }
    return nullptr;
}

QString PlaceholderForm::value(const QString &label) const
{
    QLineEdit *line = edit(label);
    return line ? line->text() : QString();
}
