// Precompiled header of every library: the Qt headers nearly every source file uses, as far
// as the library links the Qt module.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtGui>
#if __has_include(<QtWidgets>)
#include <QtWidgets>
#endif
#if __has_include(<QtSql>)
#include <QtSql>
#endif
#endif
