/*
 * Reads a one-line sample description (a model name followed by key=value words) into a
 * TRigSampleModel, and computes the sample's moment and susceptibility from it. Parse fills the
 * five parameters P in the order of kSampleModelKeys, and Describe writes them back in the same
 * words. Moment alone advances a ferromagnet's hysteresis state (direction, last field and the
 * value held at a turn); MomentAt and Chi only read it. Random, seeded from Seed, feeds
 * NoiseFactor.
 */
#include "can/rig/sample_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Unlisted key slots are null with default 0, and every loop over Keys stops at the first null.
struct TModelKeys {
  const char* Name;
  TRigSampleModel::TKind Kind;
  const char* Keys[5];
  double Defaults[5];
};

// The keys of each model in the order they are stored, with the value a key left out takes.
const TModelKeys kSampleModelKeys[] = {
    {"paramagnet", TRigSampleModel::TKind::Paramagnet, {"C", "theta"}, {2.3e-5, 0}},
    {"ferromagnet", TRigSampleModel::TKind::Ferromagnet, {"Ms", "Hc", "Hs", "Tc"}, {1e-3, 100, 200, 0}},
    {"superconductor", TRigSampleModel::TKind::Superconductor, {"V", "Tc", "width"}, {1e-3, 9.2, 0.2}},
    {"relaxation",
     TRigSampleModel::TKind::Relaxation,
     {"chi0", "chiinf", "tau0", "Ea", "alpha"},
     {1e-5, 1e-6, 1e-6, 0, 0}},
};

// Splits on spaces, tabs and line ends; runs of them and leading or trailing blanks produce no
// empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    const size_t end = line.find_first_of(" \t\r\n", start);
    words.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    pos = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

// The whole text must be one finite number: "1e-3" passes, while "1e-3x", an empty text and "inf"
// do not.
bool SampleNumber(std::string_view text, double& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

std::string NumberText(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

const TModelKeys& KeysOf(TRigSampleModel::TKind kind) {
  for (const TModelKeys& k : kSampleModelKeys)
    if (k.Kind == kind) return k;
  return kSampleModelKeys[0];
}

}  // namespace

bool TRigSampleModel::Parse(std::string_view line, TRigSampleModel& model, std::string& error) {
  const auto words = Words(line);
  if (words.empty()) {
    error = "no sample model given";
    return false;
  }
  const TModelKeys* keys = nullptr;
  for (const TModelKeys& k : kSampleModelKeys)
    if (words[0] == k.Name) keys = &k;
  if (keys == nullptr) {
    error = "unknown sample model '" + std::string(words[0]) + "'";
    return false;
  }
  TRigSampleModel m;
  m.Which = keys->Kind;
  for (int k = 0; k < 5; ++k) m.P[k] = keys->Defaults[k];
  for (size_t w = 1; w < words.size(); ++w) {
    const std::string_view word = words[w];
    // Without '=' the key is the whole word and eq stays npos, which is refused below; a repeated
    // key simply overwrites the earlier value.
    const size_t eq = word.find('=');
    const std::string_view key = word.substr(0, eq);
    double value = 0;
    double* target = nullptr;
    for (int k = 0; k < 5 && keys->Keys[k] != nullptr; ++k)
      if (key == keys->Keys[k]) target = &m.P[k];
    if (key == "background") target = &m.Background;
    if (key == "noise") target = &m.Noise;
    double seed = 0;
    if (key == "seed") target = &seed;
    if (target == nullptr || eq == std::string_view::npos) {
      error = "unknown word '" + std::string(word) + "' for the " + keys->Name;
      return false;
    }
    if (!SampleNumber(word.substr(eq + 1), value)) {
      error = "bad number in '" + std::string(word) + "'";
      return false;
    }
    *target = value;
    // After the number check the seed must also be whole and non-negative: seed=7 passes, while
    // seed=7.5 and seed=-1 are refused.
    if (key == "seed") {
      if (value < 0 || value != std::trunc(value)) {
        error = "bad seed in '" + std::string(word) + "'";
        return false;
      }
      m.Seed = static_cast<uint64_t>(value);
    }
  }
  // Values the formulas cannot take are refused here rather than giving infinities later.
  std::string bad;
  // Each check may overwrite bad, so the last failing one is named: a ferromagnet with Hs=0 and
  // Hc=-1 reports Hc.
  if (m.Noise < 0) bad = "noise";
  if (m.Which == TKind::Ferromagnet && !(m.P[2] > 0)) bad = "Hs";
  if (m.Which == TKind::Ferromagnet && m.P[1] < 0) bad = "Hc";
  if (m.Which == TKind::Superconductor && !(m.P[2] > 0)) bad = "width";
  if (m.Which == TKind::Relaxation && !(m.P[2] > 0)) bad = "tau0";
  if (m.Which == TKind::Relaxation && (m.P[4] < 0 || m.P[4] >= 1)) bad = "alpha";
  if (!bad.empty()) {
    error = "the value of " + bad + " is out of range for the " + keys->Name;
    return false;
  }
  m.Random.seed(m.Seed);
  // model is assigned only on success, so on any error the caller's model stays as it was.
  model = m;
  return true;
}

// Uses the key=value words Parse reads, with numbers in shortest round-trip form; the seed is
// written only when noise would use it.
std::string TRigSampleModel::Describe() const {
  const TModelKeys& keys = KeysOf(Which);
  std::string s = keys.Name;
  for (int k = 0; k < 5 && keys.Keys[k] != nullptr; ++k)
    s += std::string(" ") + keys.Keys[k] + "=" + NumberText(P[k]);
  s += " background=" + NumberText(Background) + " noise=" + NumberText(Noise);
  if (Noise > 0) s += " seed=" + NumberText(static_cast<double>(Seed));
  return s;
}

// Below Tc the saturation falls as a square root: Ms 1e-3, Tc 100 and T 75 give 1e-3 * sqrt(0.25)
// = 5e-4. At or above Tc it is 0.
double TRigSampleModel::Saturation(double temperature) const {
  const double tc = P[3];
  if (!(tc > 0)) return P[0];  // no Curie temperature given: the loop does not change with T
  return temperature < tc ? P[0] * std::sqrt(1.0 - temperature / tc) : 0.0;
}

// The branch curve is held at Kept until it passes it: ascending with Hc 100, Hs 200 and Kept 0.5,
// field 100 gives tanh(0) = 0, so 0.5 is returned.
double TRigSampleModel::Reduced(double field) const {
  const double hc = P[1], hs = P[2];
  if (Ascending) return std::max(Kept, std::tanh((field - hc) / hs));
  return std::min(Kept, std::tanh((field + hc) / hs));
}

double TRigSampleModel::Moment(double field, double temperature) {
  if (Which == TKind::Ferromagnet) {
    // The first call only records the field, and a repeated field changes nothing. A change of
    // direction freezes Kept at the old branch's value for the last field before switching branch.
    if (SeenField && field != LastField) {
      const bool up = field > LastField;
      if (up != Ascending) {
        // A turn: the moment stays where it was until the other branch comes to it.
        Kept = Reduced(LastField);
        Ascending = up;
      }
    }
    SeenField = true;
    LastField = field;
  }
  return MomentAt(field, temperature);
}

double TRigSampleModel::MomentAt(double field, double temperature) const {
  const double h = field, t = temperature;
  switch (Which) {
    case TKind::Paramagnet:
      // C 2.3e-5, theta 0, T 2.3 and field 1000 give 2.3e-5 * 1000 / 2.3 = 0.01, plus the
      // background term; the 1e-6 floor keeps T at or below theta finite.
      return P[0] * h / std::max(t - P[1], 1e-6) + Background * h;
    case TKind::Ferromagnet: {
      // Where the loop would be after this field, without remembering the turn.
      TRigSampleModel turned = *this;
      // Works on a copy, so a turn is previewed for this field without touching the state that
      // Moment keeps.
      if (SeenField && h != LastField && (h > LastField) != Ascending) {
        turned.Kept = Reduced(LastField);
        turned.Ascending = h > LastField;
      }
      return Saturation(t) * turned.Reduced(h) + Background * h;
    }
    case TKind::Superconductor:
      return Chi(t, h, 0).real() * h;
    case TKind::Relaxation:
      return (P[0] + Background) * h;
  }
  return 0;
}

std::complex<double> TRigSampleModel::Chi(double temperature, double field, double frequency) const {
  const double t = temperature;
  switch (Which) {
    case TKind::Paramagnet:
      return {P[0] / std::max(t - P[1], 1e-6) + Background, 0};
    case TKind::Ferromagnet: {
      const double hc = P[1], hs = P[2];
      const double x = Ascending ? (field - hc) / hs : (field + hc) / hs;
      const double branch = std::tanh(x);
      // On the flat part after a turn the moment does not follow the drive.
      const bool onBranch = Ascending ? branch >= Kept : branch <= Kept;
      const double c = std::cosh(x);
      // The slope is the branch's derivative, Saturation / (Hs * cosh(x)^2); it is 0 on the held
      // part after a turn, and 0 when cosh overflows for a large x.
      const double slope = onBranch && std::isfinite(c) ? Saturation(t) / (hs * c * c) : 0.0;
      return {slope + Background, 0};
    }
    case TKind::Superconductor: {
      // s goes from 1 well below Tc to 0 well above it; the imaginary part -s(1 - s) is largest at
      // Tc, where s = 0.5 gives -0.25 of the full value.
      const double s = 0.5 * (1.0 - std::tanh((t - P[1]) / P[2]));
      const double full = P[0] / (4.0 * std::numbers::pi);
      return {-s * full + Background, -s * (1.0 - s) * full};
    }
    case TKind::Relaxation: {
      // Ea / T is capped at 700 so exp stays finite, and T is floored at 1e-6.
      const double tau = P[2] * std::exp(std::min(P[3] / std::max(t, 1e-6), 700.0));
      const double w = 2.0 * std::numbers::pi * frequency;
      if (!(w * tau > 0)) return P[0] + Background;
      const std::complex<double> iwt{0, w * tau};
      // Cole-Cole form: with alpha 0 and w * tau = 1, the factor 1 / (1 + i) = (1 - i) / 2 puts
      // the real part halfway between chiinf and chi0, and the imaginary part at -(chi0 - chiinf)
      // / 2.
      const std::complex<double> chi = P[1] + (P[0] - P[1]) / (1.0 + std::pow(iwt, 1.0 - P[4]));
      return chi + Background;
    }
  }
  return {0, 0};
}

double TRigSampleModel::NoiseFactor() {
  // Without noise no random draw is taken, so the generator's sequence advances only while noise
  // is on.
  if (!(Noise > 0)) return 1.0;
  std::normal_distribution<double> g(0.0, 1.0);
  return 1.0 + Noise * g(Random);
}
