#include "io/views/keypadform.h"

#include "io/devices/keypad.h"
#include "io/views/deviceview.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QToolButton>

KeyPadForm::Prompt KeyPadForm::s_prompt;

KeyPadForm::KeyPadForm(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
}

void KeyPadForm::setPrompt(Prompt prompt)
{
    s_prompt = std::move(prompt);
}

void KeyPadForm::buildUi()
{
    setObjectName(QStringLiteral("KeyPadForm"));
    resize(301, 108);
    setWindowTitle(QStringLiteral("Form"));
    QHBoxLayout *row = DeviceView::fillWithGroup(this, QStringLiteral("Forma nije konfigurisana!"), &m_ui.group);
    QFont font = m_ui.group->font();
    font.setWeight(QFont::Normal);
    m_ui.group->setFont(font);
    m_ui.icon = new QLabel(m_ui.group);
    m_ui.icon->setObjectName(QStringLiteral("icon"));
    m_ui.icon->setFixedSize(32, 32);
    m_ui.icon->setPixmap(QPixmap(QStringLiteral(":/RES/barcode.png")));
    m_ui.icon->setScaledContents(true);
    m_ui.text = new QLabel(QStringLiteral("Nije dodijeljen uredjaj"), m_ui.group);
    m_ui.text->setObjectName(QStringLiteral("text"));
    m_ui.test = new QToolButton(m_ui.group);
    m_ui.test->setObjectName(QStringLiteral("test"));
    m_ui.test->setFocusPolicy(Qt::NoFocus);
    m_ui.test->setMinimumSize(18, 18);
    m_ui.test->setMaximumSize(26, 26);
    m_ui.test->setText(QStringLiteral("..."));
    m_ui.test->setIcon(QIcon(QStringLiteral(":/RES/keyboard.png")));
    m_ui.test->setIconSize(QSize(24, 24));
    m_ui.test->setStyleSheet(QStringLiteral("max-width:24;\nmax-height:24;\nmin-width:16;\nmin-height:16;"));
    row->addWidget(m_ui.icon);
    row->addWidget(m_ui.text, 1);
    row->addWidget(m_ui.test);
    QMetaObject::connectSlotsByName(this);
    m_ui.test->hide();
}

void KeyPadForm::setViewee(QString path)
{
    auto *keypad = qobject_cast<KeyPad *>(DeviceView::findViewee(this, path, QStringLiteral("KeyPad")));
    if (!keypad)
        return;
    m_ui.text->clear();
    m_ui.group->setTitle(keypad->objectName());
    connect(keypad, &KeyPad::inputString, m_ui.text, &QLabel::setText);
    connect(this, &KeyPadForm::testData, keypad, &KeyPad::read);
}

void KeyPadForm::on_test_clicked()
{
    const QString title = QStringLiteral("QInputDialog::testInput()");
    const QString label = QStringLiteral("Tekst:");
    const QString line = s_prompt ? s_prompt(this, title, label)
                                  : QInputDialog::getText(this, title, label, QLineEdit::Normal, QString());
    if (line.isEmpty())
        return;
    emit testData((line + QLatin1Char('\r')).toUtf8());
}
