#pragma once
#include <functional>
#include <string>

// The option's windows register how they are shown, by name, so the menu dispatch and the bring-up
// can show a window without knowing its class (the window layer registers; the layers below only ask).
// Names: "AC measure", "DC measure", "center sample", "comment", "log", "error count", "about", "debug
// log", "install wizard", "locate", "advanced locate". UI thread only.
void RegisterWindowAction(const std::string& name, std::function<void()> show);
void UnregisterWindowAction(const std::string& name);
// Shows the window; false when no such window exists.
bool ShowOptionWindow(const std::string& name);
void ClearWindowActions();
// A window of that name is registered.
bool HasOptionWindow(const std::string& name);
