#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

/// What xmllint finds wrong with `request` against the tax service's schema; empty when
/// the request is valid. The request is written into `folder` for xmllint to read.
inline QString schemaProblems(const QByteArray &request, const QString &folder)
{
    const QString schema = QStringLiteral(KELVORA_TAX_SCHEMA);
    if (!QFile::exists(schema))
        return QStringLiteral("the schema copy is missing: ") + schema;
    QFile file(folder + QStringLiteral("/request.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(request) != request.size())
        return file.errorString();
    file.close();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  { QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file.fileName() });
    if (!xmllint.waitForFinished(60000))
        return QStringLiteral("xmllint cannot run: ") + xmllint.errorString();
    if (xmllint.exitStatus() != QProcess::NormalExit || xmllint.exitCode() != 0)
        return QString::fromUtf8(xmllint.readAllStandardError());
    return QString();
}
