// Precompiled header of the libraries without widgets.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#endif
