#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The step scripts of an AC point. Letters: B bottom, T top, b second bottom, C centre (calibration),
// c second centre, r bottom with the calibration coil reversed, d nothing, N null the background at
// the centre, W process the last waveform.

// The scheme of a measure method: 1 "CB" ("B" when nulling precedes it or in the NIMB variant, which
// has no motor to reach the centre), 3 "BTbrW", 5 "CBTbrc". Any other method is taken as 1.
std::string ACScheme(int32_t method, bool nulling, bool nimb);

// The script of the first point of a setting: "N" first when nulling (always in the NIMB variant),
// then the scheme.
std::string ACInitialScript(int32_t method, int32_t nulling, bool nimb);

// The script of the later points of the same setting: without the leading "N", and "CB" as "B" (the
// calibration reference is then kept from the first point).
std::string ACFollowingScript(const std::string& script);

// The letters C, c, B, T, b of a script in their order: the combination the acquired steps make.
std::string ACReducedScheme(const std::string& script);

// The point type of a letter, as written into the raw row (B 1, T 2, b 3, C 4, c 5, r 6, d 7, N 8;
// 0 for anything else).
int32_t ACPointType(char letter);
// Letters that take an acquisition (and a raw row): B, T, b, C, c, r.
bool ACAcquires(char letter);

// One step through the amplitude and frequency lists. With frequencyFirst the frequency index moves
// fastest; past its last value it returns to 0 and the amplitude index moves on; past the last
// amplitude both return to 0. Otherwise the amplitude index moves fastest in the same way. Empty lists
// count as one value. True when both indexes are back at 0 (the lists are done).
bool AdvanceACIndexes(int32_t& amplitudeIndex, int32_t& frequencyIndex, size_t amplitudes, size_t frequencies,
                      bool frequencyFirst);

// Autorange after a good point: a tenth of the gain when the peak signal is above high x adcMax (while
// the gain is above 1), ten times it when the peak is below low x adcMax (while the gain is below 100),
// else the gain as it is.
double NextAutorangeGain(double gain, double peak, double high, double low, double adcMax);
