#pragma once
#include <cstdint>
#include <string>

// Fills a module's emergency description with the parameters of one stored error entry. The
// description comes from the module, so it is never handed to a formatter as it stands: only the
// conversions %d, %u, %x (%X), %e (%E), %f and %g (%G), with the flags '-', '0', '+', ' ', a width and
// a precision, and the literal "%%" are accepted, each fed from the entry's bytes. Any other
// conversion, a real conversion fed an integer (or the reverse), or more conversions than values
// leaves the description unchanged.
//
// Which bytes feed it: "%l" loses its "l"; with n the number of '%' signs and "real" when a '%' is
// directly followed by 'e', 'f' or 'g':
//   n = 1: bytes 4..7 as a 32-bit real (real) or a signed 32-bit integer;
//   n = 2: bytes 4..5 and 6..7 as unsigned 16-bit numbers;
//   n = 3: bytes 0, 1, 2; n = 4: bytes 0, 1, 2, 3 (unsigned bytes);
//   any other n: the description unchanged.
std::string FormatEmcyDescription(const std::string& description, const uint8_t entry[8]);
