/*
 * Shows one pump display as three number fields and a row of nozzle glyphs, reading the bound
 * T_Aparat again on each updateUI instead of keeping its values. The constructor lays out an
 * unbound panel, setDisplay attaches a display and adds the glyphs, and updateUI carries changed
 * texts to the fields and passes the call on to the glyphs. The display is held as a raw pointer
 * used by updateUI and mousePressEvent, so once it is gone forgetDisplay has to run before either
 * of them does.
 */
#include "petrol/views/fueldisplayform.h"

#include "gui/widgets.h"
#include "petrol/t_loger.h"
#include "petrol/views/fueldispenserform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
QLCDNumber *numberDisplay(QWidget *parent, const char *name)
{
    auto *lcd = new QLCDNumber(parent);
    lcd->setObjectName(QLatin1String(name));
    // Six positions with the decimal point taking one, so 999.99 fills the display exactly.
    lcd->setDigitCount(6);
    lcd->setSegmentStyle(QLCDNumber::Flat);
    lcd->setStyleSheet(QStringLiteral("background-color: rgb(238, 238, 236);"));
    return lcd;
}
} // namespace

FuelDisplayForm::FuelDisplayForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FuelDisplayForm"));
    resize(294, 202);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setStyleSheet(QStringLiteral("background-color: rgb(194, 222, 195);"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_groupBox = new QGroupBox(QStringLiteral("Točioni aparat"), this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    layout->addWidget(m_groupBox);
    auto *grid = new QGridLayout(m_groupBox);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 10);

    grid->addWidget(Widgets::label(QStringLiteral("shortcut"), QStringLiteral("F"), m_groupBox), 0, 0);
    QLabel *fuel = Widgets::label(QStringLiteral("fuel"), QStringLiteral("Gorivo"), m_groupBox);
    fuel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(fuel, 0, 1);
    m_total = numberDisplay(m_groupBox, "total");
    m_quantity = numberDisplay(m_groupBox, "quantity");
    m_price = numberDisplay(m_groupBox, "price");
    m_price->setMode(QLCDNumber::Dec);
    // Seen only until the first updateUI: the remembered text is still empty then, so it differs
    // from whatever comes first.
    m_price->display(2);
    grid->addWidget(Widgets::label(QStringLiteral("label_4"), QStringLiteral("Iznos"), m_groupBox), 1, 0);
    grid->addWidget(m_total, 1, 1);
    grid->addWidget(Widgets::label(QStringLiteral("label"), QStringLiteral("€"), m_groupBox), 1, 2);
    grid->addWidget(Widgets::label(QStringLiteral("label_5"), QStringLiteral("Količina"), m_groupBox), 2, 0);
    grid->addWidget(m_quantity, 2, 1);
    grid->addWidget(Widgets::label(QStringLiteral("label_2"), QStringLiteral("lit"), m_groupBox), 2, 2);
    grid->addWidget(Widgets::label(QStringLiteral("label_6"), QStringLiteral("Cijena"), m_groupBox), 3, 0);
    grid->addWidget(m_price, 3, 1);
    grid->addWidget(Widgets::label(QStringLiteral("label_3"), QStringLiteral("€/lit"), m_groupBox), 3, 2);

    auto *nozzles = new QWidget(m_groupBox);
    nozzles->setObjectName(QStringLiteral("nozzle"));
    nozzles->setMinimumHeight(30);
    m_nozzleRow = new QHBoxLayout(nozzles);
    m_nozzleRow->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer comes first, so glyphs appended by setDisplay gather at the right edge.
    m_nozzleRow->addItem(new QSpacerItem(267, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addWidget(nozzles, 4, 0, 1, 3);
}

void FuelDisplayForm::setDisplay(T_Aparat *display)
{
    // A null display leaves the panel unbound with its default title. A second call would append
    // more glyphs to the row, hence one binding per panel.
    m_display = display;
    if (!display)
        return;
    m_groupBox->setTitle(display->name);
    for (T_Pistolj *nozzle : qAsConst(display->nozzles)) {
        auto *glyph = new FuelDispenserForm(this);
        glyph->setNozzle(nozzle);
        m_nozzleRow->addWidget(glyph);
        // Kept for updates only: the layout has put the glyph under a parent widget, which deletes
        // it.
        m_dispensers << glyph;
    }
}

void FuelDisplayForm::forgetDisplay()
{
    // The glyphs stay in the row; the next updateUI turns the three fields to dashes.
    m_display = nullptr;
    for (FuelDispenserForm *glyph : qAsConst(m_dispensers))
        glyph->setNozzle(nullptr);
}

// Runs every 50 ms for every panel: a number display is only redrawn when its text changes.
void FuelDisplayForm::updateUI()
{
    auto show = [](QLCDNumber *lcd, QString &shown, const QString &text) {
        if (shown == text)
            return;
        shown = text;
        lcd->display(text);
    };
    if (m_display) {
        const T_Tocenje &last = m_display->last;
        // The amount is worked out here: 10.50 at 1.50 gives 15.75.
        show(m_total, m_shown[0], QString::number(last.quantity * last.price, 'f', 2));
        show(m_quantity, m_shown[1], QString::number(last.quantity, 'f', 2));
        show(m_price, m_shown[2], QString::number(last.price, 'f', 2));
    } else {
        const QString none = QStringLiteral("-");
        show(m_total, m_shown[0], none);
        show(m_quantity, m_shown[1], none);
        show(m_price, m_shown[2], none);
    }
    for (FuelDispenserForm *glyph : qAsConst(m_dispensers))
        glyph->updateUI();
}

// A document id of 0 stands for no document, so such a click emits nothing.
void FuelDisplayForm::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    if (m_display && m_display->last.documentId != 0)
        emit documentSelected(int(m_display->last.documentId));
}
