#pragma once

#include <QDomDocument>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVariant>

/// A report variable declared by a template: its name, the type its value is read as, an
/// optional default and whether a render without it is an error.
struct ReportVariable
{
    QString name;
    QString type;
    bool mandatory = false;
    QVariant defaultValue;
};

/// One data source of a template: a single SELECT run with the report variables bound as
/// `:name`; with a master it runs once per master row, that row's fields bound as
/// `:<master>_<field>`.
struct ReportQuery
{
    QString name;
    QString sql;
    QString master;
};

/// A parsed report template file (our own XML form, kept under the ".lrxml" name):
///
///     <report page="A4" orientation="portrait" margins="15">
///       <variable name="id" type="int" mandatory="true"/>
///       <query name="d">SELECT ...</query>
///       <query name="d" driver="QMYSQL">SELECT ...</query>
///       <query name="di" master="d">SELECT ... WHERE document_id = :d_id</query>
///       <header>...</header> <body>...</body> <footer>...</footer>
///     </report>
///
/// The three parts hold the HTML subset QTextDocument lays out, written as XML. Holds no
/// data and touches no database; a plain value, any thread.
class ReportTemplate
{
public:
    /// Parses `xml`; false with the reason in `error` when it is no report template of ours
    /// (not XML, truncated, another root element, a query without name).
    bool parse(const QByteArray &xml, QString *error);

    /// The queries for a connection of `driver`: of the variants of one name the one for
    /// that driver wins, else the one without `driver`. In the order of first appearance.
    QList<ReportQuery> queries(const QString &driver) const;

    QList<ReportVariable> variables;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    /// Left, top, right and bottom, in millimetres.
    QMarginsF margins = QMarginsF(15, 15, 15, 15);
    QDomElement header;
    QDomElement body;
    QDomElement footer;

private:
    struct QueryVariant
    {
        ReportQuery query;
        QString driver;
    };
    QList<QueryVariant> m_queries;
    QDomDocument m_document;
};
