/*
 * Turns a measure method into the step letters of an AC point, walks the amplitude and frequency
 * lists one setting at a time, and picks the next autorange gain. ACInitialScript builds on
 * ACScheme, and ACFollowingScript trims that result for the later points of the same setting.
 */
#include "measure/ac_script.h"

std::string ACScheme(int32_t method, bool nulling, bool nimb) {
  switch (method) {
    case 3:
      return "BTbrW";
    case 5:
      return "CBTbrc";
    default:
      return nulling || nimb ? "B" : "CB";
  }
}

std::string ACInitialScript(int32_t method, int32_t nulling, bool nimb) {
  // Example: method 3 with nulling 0 and no NIMB gives "BTbrW"; with nulling 2 it gives "NBTbrW";
  // method 1 with nulling 1 gives "NB".
  const bool nulls = nulling > 0 || nimb;
  return (nulls ? "N" : "") + ACScheme(method, nulls, nimb);
}

std::string ACFollowingScript(const std::string& script) {
  std::string s = script;
  if (!s.empty() && s.front() == 'N') s.erase(0, 1);
  // Only an exact "CB" shrinks, so method 5's "CBTbrc" keeps its C and c on every point.
  if (s == "CB") s = "B";
  return s;
}

std::string ACReducedScheme(const std::string& script) {
  std::string out;
  // Example: "BTbrW" reduces to "BTb", because r and W are left out.
  for (const char ch : script)
    if (ch == 'C' || ch == 'c' || ch == 'B' || ch == 'T' || ch == 'b') out += ch;
  return out;
}

int32_t ACPointType(char letter) {
  switch (letter) {
    case 'B':
      return 1;
    case 'T':
      return 2;
    case 'b':
      return 3;
    case 'C':
      return 4;
    case 'c':
      return 5;
    case 'r':
      return 6;
    case 'd':
      return 7;
    case 'N':
      return 8;
    default:
      return 0;
  }
}

bool ACAcquires(char letter) {
  const int32_t t = ACPointType(letter);
  return t >= 1 && t <= 6;
}

namespace {
// Moves `fast` on; on wrapping moves `slow` on. True when both wrapped.
bool Step(int32_t& fast, size_t fastCount, int32_t& slow, size_t slowCount) {
  // Example with counts 2 and 3: fast 1, slow 2 becomes fast 0, slow 0 and returns true.
  if (static_cast<size_t>(++fast) < fastCount) return false;
  fast = 0;
  if (static_cast<size_t>(++slow) < slowCount) return false;
  slow = 0;
  return true;
}
}  // namespace

bool AdvanceACIndexes(int32_t& amplitudeIndex, int32_t& frequencyIndex, size_t amplitudes, size_t frequencies,
                      bool frequencyFirst) {
  // With a count of 1, that index stays at 0, and its Step wraps on every call.
  const size_t na = amplitudes == 0 ? 1 : amplitudes;
  const size_t nf = frequencies == 0 ? 1 : frequencies;
  return frequencyFirst ? Step(frequencyIndex, nf, amplitudeIndex, na)
                        : Step(amplitudeIndex, na, frequencyIndex, nf);
}

double NextAutorangeGain(double gain, double peak, double high, double low, double adcMax) {
  // Example: with adcMax 10 and high 0.9, a peak of 9.5 turns gain 10 into 1, while gain 1 stays
  // 1. The low test runs only when the peak is not above high.
  if (peak > high * adcMax) return gain > 1 ? gain / 10 : gain;
  if (peak < adcMax * low && gain < 100) return gain * 10;
  return gain;
}
