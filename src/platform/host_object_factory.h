#pragma once
#include <optional>
#include <string>

#include "orvx/option_abi.h"

// The host's automation objects by identifier. A host registers its table of callbacks before
// Install; Install "creates" the object by looking its identifier up (case-blind, like a class
// identifier). Thread-safe.

// Stores a copy of *object under identifier; null removes the registration.
void RegisterHostObject(const std::string& identifier, const OrvxHostObject* object);

// A copy of the registered table, or nullopt when nobody registered the identifier.
std::optional<OrvxHostObject> CreateHostObject(const std::string& identifier);
