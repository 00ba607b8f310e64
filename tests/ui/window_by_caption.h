#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"

// A control set and a button pressed by caption, as the bench host's `set` and `press` do; a refusal
// fails the test with its reason.
inline void SetByCaption(TWindow& w, const std::string& caption, const std::string& value) {
  std::string error;
  ASSERT_TRUE(w.SetControlByCaption(caption, value, &error)) << caption << ": " << error;
}

inline void PressByCaption(TWindow& w, const std::string& caption) {
  std::string error;
  ASSERT_TRUE(w.PressButton(caption, &error)) << caption << ": " << error;
}
