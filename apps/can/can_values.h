#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Typed values of the CAN tool: how a value typed on the command line becomes the bytes of an SDO
// download, and how the bytes of an upload are shown. Numbers use '.' whatever the locale.

enum class TValueType { U8, U16, U32, I8, I16, I32, R32, String, Domain };

std::optional<TValueType> ParseValueType(const std::string& text);
const char* ValueTypeName(TValueType type);
// Size of a fixed-size type in bytes, 0 for string and domain.
size_t ValueTypeSize(TValueType type);

// Parses an unsigned number: decimal, or hexadecimal with "0x". nullopt when it is not one or
// exceeds `max`.
std::optional<uint64_t> ParseUnsigned(const std::string& text, uint64_t max);
// An object index: hexadecimal, "0x" optional (CANopen indices are always written in hex).
std::optional<uint16_t> ParseIndex(const std::string& text);

// The bytes to download for `text` as `type`; false with a reason in *error when the text is not a
// value of that type (out of range, not a number, odd hex digits).
bool EncodeValue(TValueType type, const std::string& text, std::vector<uint8_t>& bytes, std::string* error);
// How an upload is shown: numbers in decimal (unsigned ones also in hex), reals shortest round-trip,
// strings up to their first 0 with unprintable bytes escaped (16-bit text,
// every second byte 0, is shown as its characters), domains as hex bytes. false with a
// reason when the length does not fit the type.
bool FormatValue(TValueType type, const std::vector<uint8_t>& bytes, std::string& text, std::string* error);

// "object does not exist in the object dictionary" … for a CiA 301 abort code ("" when unknown).
std::string AbortCodeText(uint32_t code);
