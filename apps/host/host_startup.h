#pragma once
#include <string>

// What the bench host settles before it loads the option, so a bad start is refused before anything
// is installed.

// A file the host is to read (a script, a sequence): it exists, is a regular file and can be opened.
// False with the reason in `why`.
bool CheckInputFile(const std::string& path, std::string& why);

// The installation folder: made when missing, and it must take a new file. False with the reason.
bool PrepareInstallationFolder(const std::string& root, std::string& why);
// A fresh folder under the temporary directory; false when none can be made.
bool MakeTemporaryInstallationFolder(std::string& root);

// One host per installation folder: an exclusive lock on a file in it, held until the process ends.
// False (with who holds it, when known) while another host holds it.
bool LockInstallationFolder(const std::string& root, std::string& why);

// Whether a window can be shown: a display to connect to, or a Qt platform chosen by the caller
// (offscreen, say).
bool DisplayAvailable();
