/*
 * Shows one nozzle's three status flags as a pair of block characters in a small framed label.
 * Each `updateUI` call moves the animation on by one phase, so the caller's refresh rate sets its
 * speed. The nozzle is not owned and is read at each refresh, so it must stay valid until
 * `setNozzle` replaces it.
 */
#include "petrol/views/fueldispenserform.h"

#include "petrol/t_loger.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

FuelDispenserForm::FuelDispenserForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FuelDispenserForm"));
    resize(32, 32);
    setMinimumSize(32, 32);
    setMaximumSize(48, 48);
    // Qt parentage owns the layouts, frame and label, so nothing here is deleted by hand.
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    QFont frameFont(QStringLiteral("Consolas"));
    frameFont.setBold(true);
    frame->setFont(frameFont);
    layout->addWidget(frame);
    auto *inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(frame);
    m_label->setObjectName(QStringLiteral("label"));
    QFont labelFont(QStringLiteral("Consolas"), 20);
    labelFont.setBold(true);
    m_label->setFont(labelFont);
    m_label->setScaledContents(true);
    m_label->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_label);
}

QString FuelDispenserForm::text() const
{
    // Empty until the first `updateUI`, since the constructor sets no text.
    return m_label->text();
}

void FuelDispenserForm::updateUI()
{
    // Without a nozzle the glyph is fixed, and returning here leaves the phase where it was.
    if (!m_nozzle) {
        m_label->setText(QStringLiteral("\u259A\u259A"));
        return;
    }
    // Rows by flags A, B, C (A the high bit), columns by phase.
    static const char16_t *const glyphs[8][4] = {
        { u"  ", u"  ", u"  ", u"  " }, // 0 0 0
        { u"\u2584\u2584", u"\u2584\u2584", u"\u2580\u2580", u"\u2580\u2580" }, // 0 0 1
        { u"\u2588 ", u"\u2588 ", u" \u2588", u" \u2588" }, // 0 1 0
        { u"\u2588 ", u"\u2580\u2580", u" \u2588", u"\u2584\u2584" }, // 0 1 1
        { u"\u2588\u2588", u"\u2588\u2588", u"\u2588\u2588", u"\u2588\u2588" }, // 1 0 0
        { u"\u2599\u2584", u"\u259B\u2580", u"\u2580\u259C", u"\u2584\u259F" }, // 1 0 1
        { u"\u2588\u2581", u"\u2588\u2594", u"\u2594\u2588", u"\u2581\u2588" }, // 1 1 0
        { u"\u2588\u2584", u"\u2588\u2580", u"\u2580\u2588", u"\u2584\u2588" }, // 1 1 1
    };
    ++m_ticks;
    const int phase = m_ticks % 4;
    const int row = (m_nozzle->flagA ? 4 : 0) | (m_nozzle->flagB ? 2 : 0) | (m_nozzle->flagC ? 1 : 0);
    m_label->setText(QString::fromUtf16(glyphs[row][phase]));
}
