/*
 * Tests OptionMessageBox against a scripted responder: the responder gets each box's text, kind
 * and buttons, and its return value becomes the result. SetUp marks the test thread as the UI
 * thread and drops queued posts, and TearDown removes the responder and drops what is left, so no
 * test sees another's state. Messages posted before a box run only after it closes. With no
 * responder, or when called off the UI thread, the box returns a default answer for its button set
 * without asking.
 */
#include "common/message_box.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/responder.h"
#include "platform/ui_loop.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
  }
  void TearDown() override {
    ui::SetMessageResponder(nullptr);
    ui::DropPending();
  }
};

TEST_F(MessageBoxTest, TheScriptedResponderAnswersAndSeesTheBox) {
  struct TAsked {
    std::string Text;
    int32_t Kind, Buttons;
  };
  std::vector<TAsked> asked;
  std::vector<int32_t> answers = {ui::kResultYes, ui::kResultCancel, ui::kResultOK};
  // Answers are taken from the front, so the three boxes get Yes, Cancel and OK in turn.
  ui::SetMessageResponder([&](const std::string& text, int32_t kind, int32_t buttons) {
    asked.push_back({text, kind, buttons});
    const int32_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  EXPECT_EQ(OptionMessageBox("Remove the option?", kMsgConfirm, ui::kButtonsYesNo), ui::kResultYes);
  EXPECT_EQ(OptionMessageBox("Continue?", kMsgWarning, ui::kButtonsOKCancel), ui::kResultCancel);
  EXPECT_EQ(OptionMessageBox("Done.", kMsgPlain, ui::kButtonsOK), ui::kResultOK);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].Text, "Remove the option?");
  EXPECT_EQ(asked[0].Kind, kMsgConfirm);
  EXPECT_EQ(asked[0].Buttons, ui::kButtonsYesNo);
  EXPECT_EQ(asked[1].Kind, kMsgWarning);
  EXPECT_EQ(asked[2].Buttons, ui::kButtonsOK);
}

TEST_F(MessageBoxTest, PendingMessagesRunAfterTheBoxCloses) {
  std::vector<std::string> order;
  ui::Post([&] { order.push_back("queued before"); });
  ui::SetMessageResponder([&](const std::string&, int32_t, int32_t) {
    order.push_back("box");
    return ui::kResultOK;
  });
  OptionMessageBox("x", kMsgInformation, ui::kButtonsOK);
  // The box comes first even though the post was queued before it.
  EXPECT_EQ(order, (std::vector<std::string>{"box", "queued before"}));
}

// Without a responder (and on a worker, which never shows a box) the box gets its default answer.
TEST_F(MessageBoxTest, DefaultAnswersWithoutResponderAndOnWorkers) {
  // The default for each button set: OK for OK, Cancel for OK/Cancel, No for Yes/No.
  const std::pair<int32_t, int32_t> defaults[] = {{ui::kButtonsOK, ui::kResultOK},
                                                  {ui::kButtonsOKCancel, ui::kResultCancel},
                                                  {ui::kButtonsYesNo, ui::kResultNo}};
  for (const auto& [buttons, expected] : defaults)
    EXPECT_EQ(OptionMessageBox("q", kMsgError, buttons), expected);

  int asked = 0;
  ui::SetMessageResponder([&](const std::string&, int32_t, int32_t) {
    ++asked;
    return ui::kResultYes;
  });
  for (const auto& [buttons, expected] : defaults) {
    int32_t got = -1;
    // Each box runs on a fresh thread that is joined at once, so got is read only after it is set.
    std::thread([&, buttons = buttons] { got = OptionMessageBox("q", kMsgError, buttons); }).join();
    EXPECT_EQ(got, expected) << buttons;
  }
  EXPECT_EQ(asked, 0) << "a worker reached the responder";
}

}  // namespace
