#include "fiscal/drivers/customw.h"

#include "fiscal/drivers/custom.h"
#include "ui_customw.h"

#include <QEvent>

CustomW::CustomW(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomW)
{
    ui->setupUi(this);
    connect(ui->toolButton, &QToolButton::clicked, ui->Odgovor, &QPlainTextEdit::clear);
}

CustomW::~CustomW()
{
    delete ui;
}

void CustomW::DodijeliCustom(Custom *custom)
{
    m_custom = custom;
}

void CustomW::Prikazi(int)
{
}

void CustomW::Prikazi()
{
    Prikazi(100);
}

bool CustomW::busy()
{
    if (!m_custom->isSending())
        return false;
    ui->Odgovor->appendHtml(QStringLiteral("Zauzet"));
    return true;
}

void CustomW::on_Test_clicked()
{
    if (m_custom && !busy())
        m_custom->TestPrint();
}

// The logo functions are not built: nothing in the program needs them yet.
void CustomW::on_Posalji_clicked()
{
    if (m_custom)
        busy();
}

void CustomW::on_Ucitaj_clicked()
{
    if (m_custom)
        busy();
}

void CustomW::on_Otvori_clicked()
{
    if (m_custom)
        busy();
}

void CustomW::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
