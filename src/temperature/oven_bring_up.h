#pragma once
#include "temperature/oven_hw_base.h"

// Puts the oven into the bring-up: the bus creates TCnOven on Calvon and Glacio and TZntaOven
// elsewhere; the bring-up searches for it (only with "OVEN TYPE" above 0) and shuts it down.
void RegisterOvenClass();

// The oven object of the bus (null when there is none).
TOvenHWBase* Oven();

// The windows' hooks (oven_access.h) follow the oven object that exists: filled when it is created,
// cleared when it is freed.
void AttachOvenAccess(TOvenHWBase* oven);
void DetachOvenAccess(const TOvenHWBase* oven);
