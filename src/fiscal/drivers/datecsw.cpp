#include "fiscal/drivers/datecsw.h"

#include "core/object.h"
#include "core/systemclock.h"
#include "fiscal/drivers/datecs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const char *const kPrinterBoxes[] = {
    "Opsta greska", "Neispravan mehanizam", "Otkacen displej", "Datum i vrijeme pogresni", "Pogresna komanda",
    "Pogresni podaci", "Otvoren poklopac", "Greska ram memorije", "Nulirana memorija", "Komanda nije dozvoljena",
    "Previse znakova u komandi", "Otvoren nefiskalni blok", "Otvoren fiskalni blok", "Kontrolni papir pri kraju",
    "Nema kontrolnog papira", "Papir pri kraju", "Nema papira",
};
const char *const kSwitchBoxes[] = {"Zadata brzina prenosa", "Transparentni displej",
                                    "Dozvoljeno automatsko sjecenje"};
const char *const kMemoryBoxes[] = {
    "Opsta greska fiskalne memorije", "Fiskalna memorija popunjena", "Fiskalna memorija pri kraju",
    "Nedostaje modul fisk. memorije", "Greska upisa u fiskalnu memoriju", "Programirana fiskalna memorija",
    "Unijete poreske stope", "Stampac u fisalnom modu", "Greska poslednjeg fisk. izvjestaja",
    "Formatirana fiskalna memorija", "Fiskalna memorija READ ONLY",
};
} // namespace

DatecsW::DatecsW(QWidget *parent)
    : QWidget(parent)
{
    build();
    retranslate();
}

void DatecsW::build()
{
    auto *layout = new QVBoxLayout(this);
    const auto boxes = [this](QLayout *into, const char *const *names, int count) {
        auto *frame = new QGroupBox(this);
        auto *grid = new QHBoxLayout(frame);
        for (int i = 0; i < count; ++i) {
            auto *box = new QCheckBox(frame);
            box->setEnabled(false);
            grid->addWidget(box);
            m_texts << qMakePair<QWidget *, const char *>(box, names[i]);
        }
        into->addWidget(frame);
    };
    const auto label = [this](QLayout *into, const char *text) {
        auto *l = new QLabel(this);
        into->addWidget(l);
        m_texts << qMakePair<QWidget *, const char *>(l, text);
        return l;
    };
    boxes(layout, kPrinterBoxes, int(std::size(kPrinterBoxes)));
    label(layout, "Stanje mikroprekidaca");
    boxes(layout, kSwitchBoxes, int(std::size(kSwitchBoxes)));
    label(layout, "Stanje fiskalne memorije");
    boxes(layout, kMemoryBoxes, int(std::size(kMemoryBoxes)));

    auto *line = new QHBoxLayout;
    label(line, "RX/TX 000/000");
    auto *clear = new QPushButton(this);
    m_texts << qMakePair<QWidget *, const char *>(clear, "Pocisti ");
    line->addWidget(clear);
    label(line, "Odgovor stampaca");
    layout->addLayout(line);
    m_answers = new QPlainTextEdit(this);
    m_answers->setObjectName(QStringLiteral("Odgovor"));
    m_answers->setReadOnly(true);
    layout->addWidget(m_answers);
    connect(clear, &QPushButton::clicked, m_answers, &QPlainTextEdit::clear);

    m_tabs = new QTabWidget(this);
    auto *manual = new QWidget(m_tabs);
    auto *manualLayout = new QVBoxLayout(manual);
    label(manualLayout, "FP 550");
    label(manualLayout, "(rucne komande)");
    m_hex = new QLineEdit(manual);
    m_hex->setPlaceholderText(QStringLiteral("Hex"));
    m_text = new QLineEdit(manual);
    m_text->setPlaceholderText(QStringLiteral("Tekst"));
    manualLayout->addWidget(m_hex);
    manualLayout->addWidget(m_text);
    const auto button = [this](QWidget *parent, QLayout *into, const char *text) {
        auto *b = new QPushButton(parent);
        into->addWidget(b);
        m_texts << qMakePair<QWidget *, const char *>(b, text);
        return b;
    };
    m_sendHex = button(manual, manualLayout, "Posalji HEX");
    m_sendPacket = button(manual, manualLayout, "Posalji hex+tekst paket");
    m_sendPacket->setObjectName(QStringLiteral("PosaljiKomandu"));
    for (const char *text : {"X izvjestaj", "Z izvjestaj", "Spisak artikala", "Ponisti gresku"})
        button(manual, manualLayout, text);
    auto *second = new QWidget(m_tabs);
    auto *secondLayout = new QVBoxLayout(second);
    for (const char *text : {"Z izvjestaj", "Spisak artikala", "Ponisti gresku"})
        button(second, secondLayout, text);
    m_tabs->addTab(manual, QString());
    m_tabs->addTab(second, QString());
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);

    connect(m_hex, &QLineEdit::returnPressed, this, [this] {
        m_hex->selectAll();
        m_sendHex->click();
    });
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        m_text->selectAll();
        m_sendPacket->click();
    });
    connect(m_sendPacket, &QPushButton::clicked, this, &DatecsW::on_PosaljiKomandu_clicked);
}

void DatecsW::retranslate()
{
    setWindowTitle(tr("Form"));
    for (const auto &entry : m_texts) {
        const QString text = QString::fromUtf8(entry.second);
        if (auto *b = qobject_cast<QAbstractButton *>(entry.first))
            b->setText(text);
        else if (auto *l = qobject_cast<QLabel *>(entry.first))
            l->setText(text);
    }
    m_tabs->setTabText(0, QStringLiteral("Rucne komande"));
    m_tabs->setTabText(1, QStringLiteral("Tab 2"));
}

void DatecsW::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

QString DatecsW::answers() const
{
    return m_answers->toPlainText();
}

void DatecsW::setPrinter(const QString &path)
{
    m_printerPath = path;
    DodijeliDatecs(qobject_cast<Datecs *>(Object::findObject(path)));
}

void DatecsW::DodijeliDatecs(Datecs *datecs)
{
    if (m_datecs)
        disconnect(m_datecs, nullptr, this, nullptr);
    m_datecs = datecs;
    if (!datecs)
        return;
    connect(datecs, &Datecs::received, this, &DatecsW::PaketRX);
    connect(datecs, &Datecs::sent, this, &DatecsW::PaketTX);
}

void DatecsW::PaketRX(QByteArray data)
{
    append(data, false);
}

void DatecsW::PaketTX(QByteArray data)
{
    // The open-receipt and operator commands carry the operator password in their data.
    if (data.size() > 4 && (data.at(3) == '0' || data.at(3) == 'f')) {
        const int post = data.lastIndexOf('\x05');
        data = data.left(4) + (post >= 4 ? data.mid(post) : QByteArray());
    }
    append(data, true);
}

void DatecsW::append(const QByteArray &data, bool sent)
{
    const int end = data.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? data : data.left(end));
    QString line = "<u>" + SystemClock::now().toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + "</u>\t";
    if (sent)
        line += QStringLiteral(" >> ");
    // Kept as written: HTML would fold the TAB and the spaces of the frame.
    m_answers->appendHtml("<span style=\"white-space:pre-wrap\">" + line + text.toHtmlEscaped() + "</span>");
}
