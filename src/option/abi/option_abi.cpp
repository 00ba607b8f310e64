#include "orvx/option_abi.h"
extern "C" int32_t orvx_abi_version(void) { return ORVX_ABI_VERSION; }
