#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the option learns about the process it was loaded into, and the desktop's "open" action.

// The name the host process was started under: the last part of its argv[0] (read from
// /proc/self/cmdline, else the file behind /proc/self/exe) with a trailing ".exe" in any case cut.
// The case is kept; callers compare lower-cased.
std::string HostExecutableName();
// The same rule applied to one argv[0]: "/opt/x/ZntaLumi.EXE" -> "ZntaLumi".
std::string ExecutableNameFromArg0(const std::string& arg0);

// The real path of the loaded module (shared library or program) that holds orvx_core.
std::filesystem::path OptionLibraryPath();

// The folder that holds the host executable (from /proc/self/exe); empty when unknown.
std::filesystem::path HostExecutableFolder();

// The base of the install folders: $ORVX_BASE_DIR, else $XDG_DATA_HOME/orvx (else
// ~/.local/share/orvx).
std::filesystem::path DefaultBaseFolder();

// $envName when it holds an absolute path, else <home>/<homeRelative> (the XDG rule).
std::filesystem::path XdgFolder(const char* envName, const std::filesystem::path& homeRelative);

// A debugger (any tracer) is attached to this process.
bool DebuggerAttached();

// Opens a document with the desktop's default application ("xdg-open <path>"). Returns 0 when the
// opener was started, else non-zero. The opener runs detached; no shell is involved.
int OpenDocument(const std::filesystem::path& document);

// Replaces what OpenDocument starts (tests record the argument vector instead of opening anything).
// The launcher gets the whole vector, program first; an empty function restores the default.
using TDocumentLauncher = std::function<int(const std::vector<std::string>& argv)>;
void SetDocumentLauncher(TDocumentLauncher launcher);

// Starts argv[0] (searched in PATH when it has no '/') with the given arguments as a detached
// process (double fork: nothing is left to reap). 0 when the program was executed; otherwise the
// errno of the failing step (ENOENT for a program that is not found).
int SpawnDetached(const std::vector<std::string>& argv);
