#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class TestDatabase;

/// Installing a shipped scenario as a user does, and reading what the program then logs:
/// the installer wizard run offscreen on a fresh database, every question of the
/// placeholder form answered by the test, and the critical lines of a start picked out of
/// the log folder.
namespace ScenarioInstall {

/// The answer to the placeholder question labelled `label`, given the default the scenario
/// offers for it.
using Answer = std::function<QString(const QString &label, const QString &defaultValue)>;

/// Points the database manager at `db` and gives it the empty schema a first start makes
/// (a SQLite file is made anew). False when the database cannot be opened or the schema
/// not written.
bool prepareDatabase(const TestDatabase &db);

/// Runs the installer wizard on the prepared database with `scenario` (one name, or a base
/// and what adds to it, ',' between them), the administrator's password `adminPassword` and
/// every placeholder answered by `answer`. The labels asked are appended to `asked`. False,
/// with the reason in `error`, when the wizard did not offer the scenario or did not finish.
bool install(const QString &scenario, const QString &adminPassword, const Answer &answer, QStringList *asked = nullptr,
             QString *error = nullptr);

/// Every file of the log folder under `dir`, in name order, as one text.
QString readLog(const QString &dir);

/// The command-line arguments that start the program on `db`.
QStringList programArguments(const TestDatabase &db);

/// The environment the tests start the program in: this one, offscreen, with the program's
/// own debug lines but without Qt's (text layout, fonts, accessibility), which took a fifth
/// of the processor time of a start and a sale.
QProcessEnvironment programEnvironment();

/// Critical lines of `log`, apart from those of devices and servers that are not there:
/// ports naming devices that are not attached ("no-device-"), servers on a closed loopback
/// port, the NFC reader that finds no chip, and the tray of a screen without a notification
/// area. The updater's one version without a script of its own says so on every first start.
QStringList criticalLines(const QString &log);

} // namespace ScenarioInstall
