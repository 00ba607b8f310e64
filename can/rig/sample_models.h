#pragma once
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

// The sample in the rig's coils, in CGS units: field H in Oe, temperature T in K, frequency f in Hz,
// moment in emu, susceptibility in emu/Oe. One line describes it: `MODEL key=value ...`
//
//   paramagnet     C= theta=             Curie-Weiss: m = C H / (T - theta), chi = C / (T - theta)
//   ferromagnet    Ms= Hc= Hs= Tc=       a hysteresis loop that remembers its branch:
//                                        m = Ms(T) tanh((H + Hc) / Hs) coming down from positive fields,
//                                        m = Ms(T) tanh((H - Hc) / Hs) going up from negative ones; a
//                                        turn inside the loop keeps the moment until the other branch
//                                        reaches it (it starts as if from positive saturation),
//                                        Ms(T) = Ms sqrt(1 - T / Tc) (0 at and above Tc); chi' is the
//                                        branch's slope, chi'' = 0 (a small drive stays reversible)
//   superconductor V= Tc= width=         shielded fraction s = (1 - tanh((T - Tc) / width)) / 2:
//                                        chi' = -s V / 4 pi, chi'' = s (1 - s) V / 4 pi (its peak at
//                                        Tc), m = chi' H (cooled in zero field)
//   relaxation     chi0= chiinf= tau0= Ea= alpha=
//                                        chi = chiinf + (chi0 - chiinf) / (1 + (i w tau)^(1 - alpha)),
//                                        tau = tau0 exp(Ea / T) (Ea in K), m = chi0 H
//
// Every model also takes background= (a field-independent term added to chi' and to m / H, emu/Oe,
// negative for a diamagnet), noise= (relative scatter of a measured moment) and seed= (of that
// scatter). A key left out takes its default (see Parse); a word that is not a key of the model is
// refused by name.
class TRigSampleModel {
 public:
  enum class TKind { Paramagnet, Ferromagnet, Superconductor, Relaxation };

  // A model line into a model. false with `error` naming the offending word when the model name, a
  // key or a value is not understood; `model` is then unchanged.
  static bool Parse(std::string_view line, TRigSampleModel& model, std::string& error);

  TKind Kind() const { return Which; }
  // The line the model was made from, normalised (model name and every key with its value).
  std::string Describe() const;

  // The moment at (H, T). The ferromagnet moves along its branch and turns onto the other when the
  // field changes direction, so this is not const.
  double Moment(double field, double temperature);
  // The moment the model would show at (H, T) without moving along its branch.
  double MomentAt(double field, double temperature) const;
  // chi(T, H, f) = chi' - i chi'' (emu/Oe).
  std::complex<double> Chi(double temperature, double field, double frequency) const;
  // A factor 1 + noise * g with g drawn from a normal distribution of the model's seed.
  double NoiseFactor();

 private:
  double Reduced(double field) const;  // ferromagnet: m / Ms(T) on the present branch
  double Saturation(double temperature) const;

  TKind Which = TKind::Paramagnet;
  double P[5] = {0, 0, 0, 0, 0};  // the model's own keys, in the order of its table
  double Background = 0, Noise = 0;
  uint64_t Seed = 1;
  // Ferromagnet: the branch it is on, the reduced moment (m / Ms) it kept at the last turn and the
  // field it saw last.
  bool Ascending = false;
  double Kept = 1;
  bool SeenField = false;
  double LastField = 0;
  std::mt19937_64 Random{1};
};
