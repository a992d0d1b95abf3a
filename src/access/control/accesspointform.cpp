#include "access/control/accesspointform.h"

#include "access/control/accesspoint.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "trade/cards/card.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
QLabel *pictureLabel(const QString &name, const QString &picture, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(32, 32);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(picture));
    return label;
}
} // namespace

AccessPointForm::AccessPointForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AccessPointForm"));
    resize(282, 86);
    setWindowTitle(QStringLiteral("Access Control"));
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_group = new QGroupBox(tr("Form is not configured!"), this);
    m_group->setObjectName(QStringLiteral("group"));
    QFont normal = m_group->font();
    normal.setWeight(QFont::Normal);
    m_group->setFont(normal);
    m_layout->addWidget(m_group);

    auto *row = new QHBoxLayout(m_group);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_icon = pictureLabel(QStringLiteral("icon"), QStringLiteral(":/RES/Lock.png"), m_group);
    m_action = pictureLabel(QStringLiteral("action"), QStringLiteral(":/RES/Search.png"), m_group);
    row->addWidget(m_icon);
    row->addWidget(m_action);
    auto *texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout"));
    m_time = new QLabel(m_group);
    m_time->setObjectName(QStringLiteral("time"));
    m_subject = new QLabel(tr("Object is not asigned"), m_group);
    m_subject->setObjectName(QStringLiteral("subject"));
    texts->addWidget(m_time);
    texts->addWidget(m_subject);
    row->addLayout(texts);
}

AccessPointForm::AccessPointForm()
    : AccessPointForm(nullptr)
{
}

void AccessPointForm::setViewee(QString path)
{
    QObject *found = Object::findObject(path);
    if (!found) {
        qCritical().noquote() << tr("%1: object id = %2 not found").arg(objectName(), path);
        return;
    }
    auto *point = qobject_cast<AccessPoint *>(found);
    if (!point) {
        qCritical().noquote() << tr("%1: object of class %2 doesn't extend %3")
                                     .arg(objectName(), QString::fromLatin1(found->metaObject()->className()),
                                          QStringLiteral("AccessControl"));
        return;
    }
    m_subject->clear();
    const Record *checkpoint = SubjectModel::instance()->map.value(point->checkpointId());
    m_group->setTitle(checkpoint ? checkpoint->name() : point->objectName());
    connect(point, &AccessPoint::accessGranted, this, &AccessPointForm::accessGranted);
    connect(point, &AccessPoint::accessDenied, this, &AccessPointForm::accessDenied);
}

void AccessPointForm::accessRequest(Card *card)
{
    const Subject *holder = card ? card->subject() : nullptr;
    m_subject->setText(holder ? holder->name() : QString());
    m_action->setPixmap(QPixmap(QStringLiteral("://RES/Search.png")));
}

void AccessPointForm::showDecision(const QString &picture)
{
    m_time->setText(SystemClock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_action->setPixmap(QPixmap(picture));
}

void AccessPointForm::accessGranted()
{
    showDecision(QStringLiteral("://RES/Apply.png"));
}

void AccessPointForm::accessDenied()
{
    showDecision(QStringLiteral("://RES/Cancel.png"));
}

void AccessPointForm::add(QString object, int location, int stretch)
{
    if (QWidget *widget = widgetToAdd(this, object, location, stretch))
        m_layout->addWidget(widget);
}
