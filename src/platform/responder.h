#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Message boxes and modal dialogs have no screen here: a replaceable responder answers them. Tests
// and the bench host script the answers; a GUI front end would show them for real.
namespace ui {

// Button results as the platform numbers them.
enum : int32_t { kResultOK = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7 };
// Button sets.
enum : int32_t { kButtonsOK = 0, kButtonsOKCancel = 1, kButtonsYesNo = 4 };

using MessageResponder = std::function<int32_t(const std::string& text, int32_t kind, int32_t buttons)>;
// choices: one line per choice, "<result> <caption>".
using DialogResponder = std::function<int32_t(const std::string& dialog, const std::string& choices)>;

void SetMessageResponder(MessageResponder r);
void SetDialogResponder(DialogResponder r);

// Without a responder: OK for OK boxes, Cancel/No where offered; dialogs are closed (2).
int32_t AnswerMessageBox(const std::string& text, int32_t kind, int32_t buttons);
int32_t AnswerDialog(const std::string& dialog, const std::string& choices);

}  // namespace ui
