#include "access/control/punkt.h"

Punkt::Punkt() = default;
