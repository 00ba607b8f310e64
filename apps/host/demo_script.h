#pragma once

// The fully simulated demo that `orvx-host demo` runs: a host script.
const char* DemoScript();
