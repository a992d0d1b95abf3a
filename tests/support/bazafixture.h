#pragma once

#include "bazatestdatabase.h"
#include "core/job.h"
#include "db/baza.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QResource>
#include <QSqlDatabase>

#include <functional>

/// Points `Baza` at a test database for one test and records what it does: the jobs it
/// creates (held until the fixture goes) and the dialogs it shows, answered by `answer`
/// (rejected when unset). Main thread only.
class BazaFixture
{
public:
    /// The schema resources ":/sql/sql/<driver>.sql" come from a binary resource file built
    /// beside the test, so a test can swap a working schema for a broken one.
    static bool useSchema(const QString &variant)
    {
        static QString current;
        if (!current.isEmpty())
            QResource::unregisterResource(current);
        current = QCoreApplication::applicationDirPath() + QStringLiteral("/schema-%1.rcc").arg(variant);
        return QResource::registerResource(current);
    }

    explicit BazaFixture(const TestDatabase &database, const QString &userName = QString())
    {
        JobCenter::createInstance();
        Baza::instance();
        BazaTestDatabase::pointAt(database, userName);
        Baza::installer.clear();
        m_jobs = QObject::connect(JobCenter::instance(), &JobCenter::jobCreated, [this](Job *job) {
            job->retain();
            jobs << job;
        });
        Baza::setDialogRunner([this](QDialog *dialog) {
            dialogs << dialog->windowTitle();
            return answer ? answer(dialog) : int(QDialog::Rejected);
        });
    }

    ~BazaFixture()
    {
        QObject::disconnect(m_jobs);
        Baza::setDialogRunner(nullptr);
        Baza::installer.clear();
        for (Job *job : qAsConst(jobs))
            job->release();
        BazaTestDatabase::forgetMainConnection();
    }

    Job *lastJob() const { return jobs.isEmpty() ? nullptr : jobs.last(); }

    std::function<int(QDialog *)> answer;
    QStringList dialogs;
    QList<Job *> jobs;

private:
    QMetaObject::Connection m_jobs;
};
