#include "support/takes.h"

#include <QtGlobal>

int ListeningTakes(int takes) { return qEnvironmentVariableIsSet("TONALIFT_SANITIZED") ? 1 : takes; }
