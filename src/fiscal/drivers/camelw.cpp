#include "fiscal/drivers/camelw.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/drivers/camel.h"
#include "io/legacy/cport.h"
#include "ui_camelw.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QRandomGenerator>

namespace {
using Flag = bool (Camel::*)() const;

const QList<QPair<const char *, Flag>> &flags()
{
    static const QList<QPair<const char *, Flag>> list = {
        { "otvorenFiskalni", &Camel::otvorenFiskalni },
        { "otvorenNefiskalni", &Camel::otvorenNefiskalni },
        { "bufferPun", &Camel::bufferPun },
        { "memorijaPuna", &Camel::memorijaPuna },
        { "memorijaPriKraju", &Camel::memorijaPriKraju },
        { "fiskalniMod", &Camel::fiskalniMod },
        { "errOpstaGreska", &Camel::errOpstaGreska },
        { "errPapir", &Camel::errPapir },
        { "errDisplej", &Camel::errDisplej },
        { "errFiskalnaGreska", &Camel::errFiskalnaGreska },
        { "errGreskaMemorije", &Camel::errGreskaMemorije },
        { "errMemorijaPuna", &Camel::errMemorijaPuna },
        { "errIznos", &Camel::errIznos },
        { "errPorez", &Camel::errPorez },
        { "errKorisnik", &Camel::errKorisnik },
        { "errKomanda", &Camel::errKomanda },
        { "fpOtvoren", &Camel::fpOtvoren },
        { "senzorFioke", &Camel::senzorFioke },
        { "nemaFirme", &Camel::nemaFirme },
    };
    return list;
}

struct Field
{
    const char *name;
    int offset;
    int length;
};

/// Where the information answers S1, S2 and S3 keep their fields.
QList<Field> fieldsOf(char answer)
{
    switch (answer) {
    case '1':
        return { { "S10", 2, 2 },  { "S11", 5, 13 },  { "S12", 19, 8 },  { "S13", 28, 4 }, { "S14", 33, 8 },
                 { "S15", 42, 8 }, { "S16", 51, 13 }, { "S17", 65, 13 }, { "S18", 79, 6 }, { "S19", 86, 6 } };
    case '2': return { { "S21", 2, 13 }, { "S22", 16, 13 }, { "S23", 30, 4 }, { "S24", 35, 3 }, { "S25", 39, 1 } };
    default: {
        static const char *const names[] = { "S30", "S31", "S32", "S33", "S34", "S35", "S36", "S37", "S38" };
        QList<Field> list;
        for (int i = 0; i < 9; ++i)
            list << Field { names[i], 2 + 5 * i, 4 };
        list << Field { "S39", 47, 40 };
        return list;
    }
    }
}

QByteArray untilZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

/// Hides the password digits of the command that starts at `start`; false when it has none.
bool maskCommand(QByteArray &bytes, int start)
{
    const QByteArray command = bytes.mid(start);
    int from = -1;
    if (command.startsWith('o'))
        from = 3; // "o", printer id, password
    else if (command.startsWith('5'))
        from = 1; // cashier login
    else if (command.startsWith("PC"))
        from = 4; // "PC", cashier id, password, name
    if (from < 0)
        return false;
    for (int i = start + from; i < qMin(int(bytes.size()), start + from + 5); ++i)
        bytes[i] = '*';
    return true;
}
} // namespace

CamelW::CamelW(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CamelW)
{
    ui->setupUi(this);
    connect(ui->toolButton, &QToolButton::clicked, ui->Odgovor, &QPlainTextEdit::clear);
    for (QLineEdit *edit : { ui->komanda, ui->parametri }) {
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
            ui->PosaljiKomandu->click();
            edit->selectAll();
        });
    }
    enableCommands();
}

CamelW::~CamelW()
{
    delete ui;
}

void CamelW::enableCommands()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (button != ui->toolButton && !qobject_cast<QCheckBox *>(button))
            button->setEnabled(m_camel);
    }
}

void CamelW::DodijeliCamel(Camel *camel)
{
    if (m_camel)
        m_camel->disconnect(this);
    m_camel = camel;
    if (camel) {
        connect(camel, &Camel::StigaoPaket, this, &CamelW::PaketRX);
        connect(camel, &Camel::PoslatPaket, this, &CamelW::PaketTX);
    }
    enableCommands();
}

void CamelW::Prikazi(int)
{
    if (!m_camel)
        return;
    for (const auto &flag : flags()) {
        if (auto *box = findChild<QCheckBox *>(QLatin1String(flag.first)))
            box->setChecked((m_camel->*flag.second)());
    }
    ui->rxtxbr->setText(QStringLiteral("RX-TX %1/%2").arg(m_camel->writeIndex()).arg(m_camel->readIndex()));
}

void CamelW::Prikazi()
{
    Prikazi(100);
}

QByteArray CamelW::masked(const QByteArray &bytes)
{
    static const QByteArray refused("?Pogresna  komanda: ");
    QByteArray out = bytes;
    if (out.startsWith('\x02')) {
        // The check byte of a frame would give a password digit away as well.
        if (maskCommand(out, 1) && out.size() > 2)
            out[out.size() - 1] = '*';
    } else if (out.startsWith(refused)) {
        maskCommand(out, refused.size());
    }
    return out;
}

QByteArray CamelW::parseHex(const QString &text)
{
    QByteArray bytes;
    int pending = -1;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        if (digit < 0) {
            pending = -1;
        } else if (pending < 0) {
            pending = digit;
        } else {
            bytes += char(pending * 16 + digit);
            pending = -1;
        }
    }
    return bytes;
}

void CamelW::log(const QString &html)
{
    // Kept as sent: tabs and runs of blanks are part of what the printer said.
    ui->Odgovor->appendHtml(QStringLiteral("<span style=\"white-space:pre-wrap\">")
                            + SystemClock::now().toString(QStringLiteral("<u>HH:mm:ss.zzz</u>")) + QLatin1Char('\t')
                            + html + QStringLiteral("</span>"));
}

void CamelW::PaketTX(QByteArray paket)
{
    log(QStringLiteral(" >> ") + QString::fromUtf8(untilZero(masked(paket))).toHtmlEscaped());
}

void CamelW::PaketRX(QByteArray paket)
{
    log(QString::fromUtf8(untilZero(masked(paket))).toHtmlEscaped());
    fill(paket);
}

void CamelW::fill(const QByteArray &answer)
{
    if (answer.size() <= 1 || answer.at(0) != 'S' || (answer.at(1) < '1' || answer.at(1) > '3'))
        return;
    qCritical() << objectName() << answer;
    for (const Field &field : fieldsOf(answer.at(1))) {
        if (auto *edit = findChild<QLineEdit *>(QLatin1String(field.name)))
            edit->setText(QString::fromUtf8(untilZero(answer.mid(field.offset, field.length))));
    }
}

bool CamelW::hexCommand(QByteArray *bytes)
{
    *bytes = parseHex(ui->komanda->text());
    if (bytes->size() <= kMaxHexBytes)
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("Komanda ima %1 bajtova, najvise je %2").arg(bytes->size()).arg(kMaxHexBytes),
                    QMessageBox::Ok, this);
    Baza::runDialog(&box);
    return false;
}

// Each button queues its command and opens a batch, so it goes out at the next poll pass.
#define CAMEL_BUTTON(slot, call)                                                                                       \
    void CamelW::slot()                                                                                                \
    {                                                                                                                  \
        if (!m_camel)                                                                                                  \
            return;                                                                                                    \
        m_camel->call;                                                                                                 \
        m_camel->PotvrdiRacun();                                                                                       \
    }

CAMEL_BUTTON(on_ENQ_clicked, askStatus1())
CAMEL_BUTTON(on_ENQ2_clicked, askStatus2())
CAMEL_BUTTON(on_info1_clicked, askInfo1())
CAMEL_BUTTON(on_info2_clicked, askInfo2())
CAMEL_BUTTON(on_info3_clicked, askInfo3())
CAMEL_BUTTON(on_XIzvjestaj_clicked, askX())
CAMEL_BUTTON(on_ZIzvjestaj_clicked, askZ())
CAMEL_BUTTON(on_Artikli_clicked, askArtikli())
CAMEL_BUTTON(on_OtvoriStampac_clicked, OtvoriStampac(ui->idStampaca->text().toInt(), ui->lozinka->text()))
CAMEL_BUTTON(on_ZatvoriStampac_clicked, ZatvoriStampac())
CAMEL_BUTTON(on_PrijaviKasira_clicked, PrijaviKasira(ui->lozinka->text()))
CAMEL_BUTTON(on_OdjaviKasira_clicked, OdjaviKasira())
CAMEL_BUTTON(on_toolButton_2_clicked, PonistiGreske())
CAMEL_BUTTON(on_DefinisiKasira_clicked,
             DodajKomandu("PC" + ui->idKasira->text().toUtf8() + ui->lozinka->text().toUtf8()
                          + ui->imeKasira->text().toUtf8()))
#undef CAMEL_BUTTON

void CamelW::on_PosaljiKomandu_clicked()
{
    QByteArray bytes;
    if (!m_camel || !hexCommand(&bytes))
        return;
    m_camel->DodajKomandu(bytes + ui->parametri->text().toUtf8());
    m_camel->PotvrdiRacun();
}

void CamelW::on_PosaljiHEX_clicked()
{
    QByteArray bytes;
    if (!m_camel || !hexCommand(&bytes))
        return;
    if (!m_camel->port()) {
        log(QStringLiteral("?Stampac nema port!"));
        return;
    }
    m_camel->port()->PosaljiPaket(bytes);
}

void CamelW::on_toolButton_3_clicked()
{
    if (!m_camel)
        return;
    m_camel->askStatus2();
    m_camel->askStatus1();
    m_camel->setReceiptNumber(QRandomGenerator::global()->bounded(1u, 1000000u));
    m_camel->PonistiGreske();
    m_camel->DodajArtikal(1, 1.0f);
    m_camel->PotvrdiPlacanje('8');
    m_camel->PotvrdiRacun();
}

void CamelW::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
