#include "pos/engine/poscore.h"

#include "pos/partners/subject.h"
#include "pos/partners/subjectmodel.h"

#include <QDebug>

PosCore *PosCore::one = nullptr;

PosCore::PosCore(QObject *parent)
    : Object(parent)
{
    if (!one)
        one = this;
}

PosCore::~PosCore()
{
    if (one == this)
        one = nullptr;
}

PosCore *PosCore::instance()
{
    return one;
}

bool PosCore::insertSubject(Subject *subject)
{
    if (!subject->dbSave()) {
        qCritical() << objectName() << "Subjekat nije unesen u bazu " << *subject;
        return false;
    }
    SubjectModel::instance()->add(subject);
    return true;
}
