// The precompiled header of every library, test and program: the Qt headers most source
// files use. Built once (target kelvora_pch) and reused everywhere, so every target is
// compiled with the same Qt modules' defines (kelvora_qt).
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtSql>
// Only the tests use QtTest; its headers are parsed once here instead of in each test.
#if __has_include(<QtTest>)
#include <QtTest>
#endif
#endif
