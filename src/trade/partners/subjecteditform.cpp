#include "trade/partners/subjecteditform.h"

#include "gui/activeicon.h"
#include "trade/partners/subject.h"
#include "ui_subjecteditform.h"
#include "web/publicsubjectregisterclient.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

SubjectEditForm::SubjectEditForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SubjectEditForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    connect(ui->cancel, &QToolButton::clicked, this, &QDialog::reject);
    const QList<QWidget *> hidden = syncFields();
    for (QWidget *widget : hidden)
        widget->hide();
    qDebug() << objectName() << "Pronadjeno klijenata " << PublicSubjectRegisterClient::clients.size();
    if (!PublicSubjectRegisterClient::clients.isEmpty())
        addRegisterSearch();
}

SubjectEditForm::~SubjectEditForm()
{
    delete ui;
}

QList<QWidget *> SubjectEditForm::syncFields() const
{
    return { ui->phone, ui->phoneLabel, ui->email, ui->emailLabel, ui->contact, ui->contactLabel, ui->note, ui->noteLabel };
}

void SubjectEditForm::addRegisterSearch()
{
    auto *action = new QAction(this);
    action->setToolTip(tr("Pretraga javnog registra"));
    m_searchIcon = new ActiveIcon(this);
    connect(m_searchIcon, &ActiveIcon::iconChanged, action, &QAction::setIcon);
    m_searchIcon->setIcon(QIcon(QStringLiteral(":/RES/Search.png")));
    auto *menu = new QMenu(this);
    for (PublicSubjectRegisterClient *client : qAsConst(PublicSubjectRegisterClient::clients)) {
        qDebug() << objectName() << client->objectName();
        QAction *entry = menu->addAction(client->objectName());
        connect(entry, &QAction::triggered, client, [this, client] { client->search(ui->code->text()); });
        connect(client, &PublicSubjectRegisterClient::searchStarted, m_searchIcon, &ActiveIcon::clock);
        connect(client, &PublicSubjectRegisterClient::searchCompleted, this,
                [this, client](const QVariantMap &result) { searchCompleted(client, result); });
    }
    action->setMenu(menu);
    // A line edit's action button only triggers its action; the registers are picked
    // from the menu, so a click opens it under the field's end.
    connect(action, &QAction::triggered, menu,
            [this, menu] { menu->popup(ui->code->mapToGlobal(QPoint(ui->code->width(), ui->code->height()))); });
    ui->code->addAction(action, QLineEdit::TrailingPosition);
}

void SubjectEditForm::searchCompleted(PublicSubjectRegisterClient *client, const QVariantMap &result)
{
    if (result.isEmpty()) {
        m_searchIcon->error();
        qCritical() << client->objectName() << "Nije pronađen subjekat sa traženim PIB-om";
        return;
    }
    qInfo() << client->objectName() << "Pronađen subjekat" << result.value(QStringLiteral("name")).toString();
    ui->address->setPlainText(result.value(QStringLiteral("address")).toString());
    ui->name->setText(result.value(QStringLiteral("name")).toString());
    m_searchIcon->success();
}

void SubjectEditForm::setSubject(Subject *subject)
{
    m_subject = subject;
    displaySubject();
}

void SubjectEditForm::displaySubject()
{
    if (!m_subject) {
        ui->typeId1->setChecked(true);
        for (QLineEdit *edit : { ui->id, ui->code, ui->vat, ui->name, ui->type, ui->status })
            edit->clear();
        ui->address->clear();
        return;
    }
    auto text = [this](const char *key) { return m_subject->value(QLatin1String(key)).toString(); };
    ui->id->setText(text("id"));
    ui->code->setText(text("code"));
    ui->vat->setText(text("vat"));
    if (m_subject->typeId() == 1)
        ui->typeId1->setChecked(true);
    else
        ui->typeId2->setChecked(true);
    ui->name->setText(text("name"));
    ui->type->setText(text("type"));
    ui->status->setText(text("status"));
    ui->address->setPlainText(text("address"));
}

void SubjectEditForm::showSyncFields()
{
    QList<QWidget *> shown = syncFields();
    shown << ui->typeIdGB;
    for (QWidget *widget : qAsConst(shown))
        widget->show();
    for (QWidget *widget : QList<QWidget *> { ui->type, ui->status, ui->typeLabel, ui->statusLabel })
        widget->hide();
}

void SubjectEditForm::writeOrRemove(const QString &key, const QString &text)
{
    if (text.isEmpty())
        m_subject->remove(key);
    else
        m_subject->insert(key, text);
}

void SubjectEditForm::on_accept_clicked()
{
    // Accepting a form that was given no subject has nothing to write.
    if (m_subject) {
        if (!ui->contact->isHidden()) {
            m_subject->insert(QStringLiteral("contact"), ui->contact->text());
            m_subject->insert(QStringLiteral("phone"), ui->phone->text());
            m_subject->insert(QStringLiteral("email"), ui->email->text());
            m_subject->insert(QStringLiteral("note"), ui->note->toPlainText());
        }
        m_subject->insert(QStringLiteral("name"), ui->name->text());
        writeOrRemove(QStringLiteral("code"), ui->code->text());
        writeOrRemove(QStringLiteral("vat"), ui->vat->text());
        m_subject->insert(QStringLiteral("type_id"), ui->typeId1->isChecked() ? 1 : 2);
        writeOrRemove(QStringLiteral("type"), ui->type->text());
        writeOrRemove(QStringLiteral("status"), ui->status->text());
        writeOrRemove(QStringLiteral("address"), ui->address->toPlainText());
    }
    accept();
}
