#include "common/message_box.h"

#include "platform/responder.h"
#include "platform/ui_loop.h"

int32_t OptionMessageBox(const std::string& text, int32_t kind, int32_t buttons, const void* /*owner*/) {
  if (!ui::IsUiThread()) {
    // Worker threads never show windows; answer as a closed box would.
    return buttons == ui::kButtonsYesNo
               ? ui::kResultNo
               : (buttons == ui::kButtonsOKCancel ? ui::kResultCancel : ui::kResultOK);
  }
  const int32_t r = ui::AnswerMessageBox(text, kind, buttons);
  ui::ProcessMessages();
  return r;
}
