/*
 * Holds one message responder and one dialog responder behind a lock. Each answer copies its
 * responder out under the lock and calls it unlocked, so a responder may itself replace the
 * responders without deadlock.
 */
#include "platform/responder.h"

#include <mutex>

namespace ui {
namespace {
std::mutex gResponderLock;
MessageResponder gMessage;
DialogResponder gDialog;
}  // namespace

void SetMessageResponder(MessageResponder r) {
  std::lock_guard lk(gResponderLock);
  gMessage = std::move(r);
}

void SetDialogResponder(DialogResponder r) {
  std::lock_guard lk(gResponderLock);
  gDialog = std::move(r);
}

int32_t AnswerMessageBox(const std::string& text, int32_t kind, int32_t buttons) {
  MessageResponder r;
  {
    std::lock_guard lk(gResponderLock);
    r = gMessage;
  }
  if (r) return r(text, kind, buttons);
  // With no responder, the declining button of the set is the answer; any other set, including
  // kButtonsOK, answers OK.
  if (buttons == kButtonsOKCancel) return kResultCancel;
  if (buttons == kButtonsYesNo) return kResultNo;
  return kResultOK;
}

int32_t AnswerDialog(const std::string& dialog, const std::string& choices) {
  DialogResponder r;
  {
    std::lock_guard lk(gResponderLock);
    r = gDialog;
  }
  return r ? r(dialog, choices) : 2;
}

}  // namespace ui
