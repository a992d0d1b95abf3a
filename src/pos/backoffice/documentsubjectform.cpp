#include "documentsubjectform.h"

DocumentSubjectForm::DocumentSubjectForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DocumentSubjectForm"));
    setWindowTitle(QStringLiteral("Form"));
}
