#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A two-dimensional calibration table: a correction value on a temperature x field grid of at most
// 41 x 41 points, as the platform's table command carries it (the coil's magneto-resistance correction).
//
// Command form (only this one is read; the hexadecimal "TBL2DHEX" and uuencoded "TBL2DUU" forms are
// recognised and refused):
//   $TABLE2D <table>,<T channel>,<B channel>,<T math>,<B math>,<T range>,<B range>,<nT>,<nB>,<unused>,
//            <nT temperatures>,<nB fields>,<nT x nB grid values, temperature-major>   [; comment]
// Blanks and commas separate items (a run of them counts once, but two commas keep an empty item
// between them). Axis values are given in the space of their axis's math code:
//   0 x   1 1/x   2 ln x   3 signed sqrt   4 log10 x   5 e^x   6 signed square   7 10^x
// so a temperature axis with code 2 holds ln T. The grid values are stored as given.
//
// Errors never throw: operations return a status, and LastError names what was wrong.
class TTable2d {
 public:
  static constexpr int32_t kMaxAxis = 41;
  using TXYGridVals = std::array<double, kMaxAxis * kMaxAxis>;

  TXYGridVals ErrTbl{};                  // [i * 41 + j], i temperature, j field, both 0-based
  std::array<double, kMaxAxis> Tvals{};  // in the temperature math space
  std::array<double, kMaxAxis> Bvals{};  // in the field math space
  int32_t NTvals = -1, NBVals = -1;      // used counts, -1 when empty
  std::string Tfunction, Bfunction;      // math codes
  int32_t TDataChan = 0, BDataChan = 0;
  int32_t fTRangeCode = 0, fBRangeCode = 0;
  std::string Title;  // for the file form
  mutable std::string LastError;

  int32_t TCount() const { return NTvals; }
  int32_t BCount() const { return NBVals; }
  int32_t TDataChannel() const { return TDataChan; }
  int32_t BDataChannel() const { return BDataChan; }
  int32_t TRangeCode() const { return fTRangeCode; }
  int32_t BRangeCode() const { return fBRangeCode; }
  const std::string& TMathCode() const { return Tfunction; }
  const std::string& BMathCode() const { return Bfunction; }

  // Reads a command. Returns the table number (0 or more), or -1 when the form is not supported or the
  // command is malformed (unknown math code, a count outside 1..41, too few items, a number that does
  // not read); the table is then left empty.
  int32_t LoadFromZNTACommand(std::string_view CommandStr);

  // Axis value i (1..TCount) of the temperature axis and j (1..BCount) of the field axis, in real units
  // (through the axis's inverse math function); grid value (k, l) as stored. False out of range.
  bool TValue(int32_t i, double& value) const;
  bool BValue(int32_t j, double& value) const;
  bool GridValue(int32_t k, int32_t l, double& value) const;

  // Bilinear interpolation of the grid in the math spaces of both axes, clamped at the edges. 0 for an
  // empty table.
  double GridValueInterpolated(double Tval, double Bval) const;

  // The math functions of the two axes and their inverses. False (LastError "Math Function code %s not
  // defined" or "Inv Math Function code %s not defined") for an unknown code, false also when the
  // result is not a finite number.
  bool TMathFunction(double x, double& y) const;
  bool TMathFunctionInv(double x, double& y) const;
  bool BMathFunction(double x, double& y) const;
  bool BMathFunctionInv(double x, double& y) const;

  // The table as a "$TABLE2D" command with table number idx (reads back to the same table).
  std::string ZNTATableCommand(int32_t idx) const;

  // The file form: a [Header] section (title, application, channels, math and range codes, counts)
  // and a [Data] section of "temperature,field,value" rows in real units. 0 for success; else
  // LastError says why ("Error loading table.  No [Header] section found.", "... No [Data] section
  // found.", "... There are not enough data items.").
  int32_t SaveToFile(const std::filesystem::path& TheFile) const;
  int32_t LoadFromFile(const std::filesystem::path& TheFile);

  void Clear();
};

// A math code's function and inverse (the first character of the code decides). False for an unknown
// code or a result that is not finite.
bool MathFunction(std::string_view code, double x, double& y);
bool MathFunctionInv(std::string_view code, double x, double& y);
