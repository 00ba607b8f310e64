#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The platform's field and temperature limits as last reported, kept for the sweep commands, the
// sweep run and the sweep editors. Written on the UI thread, read from the measurement thread as well.
extern std::atomic<double> FieldLimitMin;  // Oe
extern std::atomic<double> FieldLimitMax;  // Oe
extern std::atomic<double> FieldStepSize;  // Oe: FieldLimitMax / 262144
extern std::atomic<double> FieldRateMin;   // Oe/s
extern std::atomic<double> FieldRateMax;   // Oe/s
extern std::atomic<double> TempLimitMin;   // K
extern std::atomic<double> TempLimitMax;   // K
extern std::atomic<double> TempRateMin;    // K/min
extern std::atomic<double> TempRateMax;    // K/min

// Back to the initial values (-160000..160000 Oe, 0.01 Oe, 1..1000 Oe/s, 1.7..400 K, 0.001..20 K/min).
void ResetPlatformLimits();
// The field limits of a platform kind, set when the main window is created: Calvon +-30000 Oe, ZNTA
// +-160000 Oe, Glacio +-140000 Oe; other kinds keep the present values.
void SetFieldLimitsForPlatform(int32_t platformKind);

// A reply to one of the "$LIMITS?" queries as numbers (a missing number is UnsetValue). Each applies the
// reply only when its test number is above 0: the third number for "FIELD 1" and "TEMP 1", the first for
// "FIELD 2" and "TEMP 2" (which also need their second number).
void ApplyFieldLimitReply(const std::vector<double>& numbers);        // "$LIMITS? FIELD 1"
void ApplyFieldRateReply(const std::vector<double>& numbers);         // "$LIMITS? FIELD 2"
void ApplyTemperatureLimitReply(const std::vector<double>& numbers);  // "$LIMITS? TEMP 1"
void ApplyTemperatureRateReply(const std::vector<double>& numbers);   // "$LIMITS? TEMP 2"

// Asks the platform for its limits. The host command channel installs the query (the command text in,
// the reply's numbers out, false when the query failed); until it does, and whenever a query fails, the
// kept limits stay as they are.
using TLimitQuery = std::function<bool(const std::string& command, std::vector<double>& numbers)>;
void SetPlatformLimitQuery(TLimitQuery query);
void RefreshFieldLimits();        // "$LIMITS? FIELD 1" and "$LIMITS? FIELD 2"
void RefreshTemperatureLimits();  // "$LIMITS? TEMP 1" and "$LIMITS? TEMP 2"
void RefreshPlatformLimits();     // both
