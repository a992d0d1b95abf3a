#include "db/placeholderform.h"

#include "db/sqlscript.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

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
    m_content->setLayout(m_form);
    scroll->setWidget(m_content);
    layout->addWidget(scroll);
}

void PlaceholderForm::addRow(const QString &label, const QString &defaultValue)
{
    auto *edit = new QLineEdit(defaultValue, m_content);
    edit->setMinimumHeight(35);
    if (SqlScript::isSecret(label))
        edit->setEchoMode(QLineEdit::Password);
    m_form->addRow(SqlScript::isMasked(label) ? label.mid(1) : label, edit);
    m_rows.append({label, edit});
}

void PlaceholderForm::finish()
{
    auto *ok = new QPushButton(QStringLiteral("OK"), m_content);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_form->addRow(QString(), ok);

    const QSize content = m_content->sizeHint();
    QSize screen(content.width(), content.height());
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    resize(qMin(qMax(500, content.width()), screen.width()), qMin(content.height(), screen.height()));
}

QLineEdit *PlaceholderForm::edit(const QString &label) const
{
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
