#pragma once
// The registry of window actions lives below the window layer, so the bring-up can show a window by
// name; this header keeps the window layer's own includes as they were.
#include "platform/window_actions.h"
