#pragma once
#include <cstdint>
#include <string>

// Kinds of message box: caption and icon.
enum : int32_t { kMsgWarning = 0, kMsgError = 1, kMsgInformation = 2, kMsgConfirm = 3, kMsgPlain = 4 };

// A modal message box owned by `owner` (null: the main window). Buttons: 0 OK, 1 OK and Cancel,
// 4 Yes and No. Returns the button pressed (OK 1, Cancel 2, Yes 6, No 7). Pending window messages
// are processed after it closes. UI thread only: a worker asking for one gets the default answer.
int32_t OptionMessageBox(const std::string& text, int32_t kind, int32_t buttons, const void* owner = nullptr);
