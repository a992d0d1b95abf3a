/*
 * Draws the strip from two sources: the shared logger list supplies the names, and the
 * controller's group bit masks supply the colours. The constructor makes one label per group and
 * updateUI brings them up to date on each call, comparing with what the labels already show. The
 * debug slot stands apart and writes a fuel document from the first logger's nozzle.
 */
#include "petrol/views/komkonform.h"

#include "petrol/fueldocument.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "trade/catalogue/itemmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

KomKonForm::KomKonForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KomKonForm"));
    resize(436, 35);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    for (int group = 0; group < kGroups; ++group) {
        auto *label = new QLabel(QStringLiteral("."), this);
        label->setObjectName(QStringLiteral("label_%1").arg(group));
        // Without this a label would not paint the background colour that updateUI sets.
        label->setAutoFillBackground(true);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
        m_labels[group] = label;
    }
    m_debug = new QToolButton(this);
    m_debug->setObjectName(QStringLiteral("debug"));
    m_debug->setText(QStringLiteral("..."));
    layout->addWidget(m_debug);
    connect(m_debug, &QToolButton::clicked, this, &KomKonForm::on_debug_clicked);
    m_debug->hide();
}

void KomKonForm::setController(KomKon *controller)
{
    m_controller = controller;
}

void KomKonForm::updateUI()
{
    for (const T_Loger *logger : qAsConst(T_Loger::list)) {
        // One logger still uninitialised ends the whole pass, so the colours keep their last
        // state.
        if (logger->state() == T_Loger::NotInitialised)
            return;
        // Address 35 falls in group 2; addresses from 128 up have no label.
        const int group = logger->address() / 16;
        if (group < kGroups)
            m_labels[group]->setText(logger->name());
    }
    if (!m_controller)
        return;
    for (int group = 0; group < kGroups; ++group) {
        // Group 3 tests the bit of value 8: clear in groupsUsed gives grey, used but not answered
        // red, set in both green.
        const quint8 bit = quint8(1u << group);
        const QColor background = !(m_controller->groupsUsed() & bit) ? QColor(Qt::gray)
            : !(m_controller->groupsAnswered() & bit)                 ? QColor(Qt::red)
                                                                      : QColor(Qt::green);
        const QColor foreground = (m_controller->lastGroup() & bit) ? QColor(Qt::white) : QColor(Qt::black);
        QLabel *label = m_labels[group];
        // Setting a palette leads to a repaint, so a label already in the right colours is left
        // alone.
        if (label->palette().color(label->backgroundRole()) == background
            && label->palette().color(label->foregroundRole()) == foreground)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::All, label->backgroundRole(), background);
        palette.setColor(QPalette::All, label->foregroundRole(), foreground);
        label->setPalette(palette);
    }
}

void KomKonForm::on_debug_clicked()
{
    // An empty list gives null here, and the click then does nothing.
    const T_Loger *logger = T_Loger::list.value(0);
    const T_Pistolj *nozzle = logger ? logger->nozzle(0) : nullptr;
    if (!nozzle)
        return;
    const auto *item = static_cast<const Item *>(ItemModel::instance()->map.value(nozzle->itemId));
    if (!item) {
        qCritical().noquote() << nozzle->name + QStringLiteral(" Nije pronadjeno gorivo ")
                + QString::number(nozzle->itemId);
        return;
    }
    FuelDocument::write(*item, 1.234, nozzle->name + QStringLiteral(" (test) ") + item->name(), QString(),
                        objectName());
}
