#pragma once

#include "db/record.h"

#include <QObject>

/// A report template row (table "report"): the path of a template file below the working
/// directory, beginning with "/". `preview` shows one document through it. Held by
/// `ReportModel`; GUI thread.
class Report : public QObject, public Record
{
    Q_OBJECT

public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    QString path() const;
    void setPath(const QString &path);

    /// Shows the document `documentId` in the application-modal preview and returns when
    /// it closes. The template is copied out of the resources when the working directory
    /// lacks it (its folder made first); a copy already there is used as it is. A template
    /// that does not load is logged and nothing is shown.
    void preview(int documentId);
};
