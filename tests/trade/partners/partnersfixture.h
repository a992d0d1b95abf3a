#pragma once

#include "bazatestdatabase.h"
#include "synctables.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QJsonDocument>

/// A fresh test database made the main-thread connection's, with the program's own
/// tables `subject`, `subject_graph` and `property` empty. The shared subject and subject
/// graph models start unset and are dropped again afterwards. Declare it after the
/// `TestDatabase`.
class PartnersFixture : public BazaTestDatabase
{
public:
    explicit PartnersFixture(const TestDatabase &db)
        : BazaTestDatabase(db)
    {
        resetModels();
        ready = SyncTables::create(
            { QStringLiteral("subject"), QStringLiteral("subject_graph"), QStringLiteral("property") });
    }
    ~PartnersFixture() { resetModels(); }

    static void resetModels()
    {
        delete SubjectGraphModel::one;
        SubjectGraphModel::one = nullptr;
        delete SubjectModel::one;
        SubjectModel::one = nullptr;
    }

    /// Subjects "(id, 'name', 'code')" rows, e.g. "(3, 'Alfa', 'P3'), (1, 'Omega', NULL)".
    static bool addSubjects(const QString &values)
    {
        return exec(QStringLiteral("INSERT INTO subject (id, name, code) VALUES ") + values);
    }

    static QJsonArray json(const QByteArray &text) { return QJsonDocument::fromJson(text).array(); }

    bool ready = false;
};

/// A subject made in memory, as the server or a dialog would hand it over.
inline Subject *newSubject(int id, const QString &name)
{
    auto *subject = new Subject;
    subject->insert(QStringLiteral("id"), id);
    subject->insert(QStringLiteral("name"), name);
    return subject;
}
