#pragma once
// Engine log kind: single lines with a kind, and log-message callbacks
// (message, stack trace, kind).

#include "engine/Log.h"
