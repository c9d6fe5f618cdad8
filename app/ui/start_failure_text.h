#pragma once

#include "model/start_failure.h"

#include <QString>

// The toast that names why a connect did not start.
QString startFailureText(const StartFailure& failure);
