#pragma once

#include "testdatabase.h"

#include <QString>
#include <QtTest>

/// A table of rows repeated on both database drivers: call `addRows(row)` once per driver,
/// where `row(name)` starts a row named "<driver> <name>" with the driver already in the first
/// column (add the "driver" column first).
template<class AddRows>
void addSalesRowsOnBothDrivers(AddRows addRows)
{
    for (TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        const QString prefix = QString::fromLatin1(driver == TestDatabase::SQLite ? "sqlite " : "mariadb ");
        addRows([driver, prefix](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(prefix + QString::fromUtf8(name))) << driver;
        });
    }
}
