// The bench host's window verbs: open an option window by name, set its controls and press its
// buttons by caption, list its controls, and drive a sequence command's editor the same way. All
// through the plug-in's C ABI.
#include <ostream>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A caption in double quotes (which may hold blanks), or else the first word. The rest of the line
// goes back to `rest`.
bool TakeCaption(std::string& rest, std::string& caption) {
  rest = TrimBlanks(rest);
  if (rest.empty()) return false;
  if (rest[0] == '"') {
    const auto end = rest.find('"', 1);
    if (end == std::string::npos) return false;
    caption = rest.substr(1, end - 1);
    rest = TrimBlanks(rest.substr(end + 1));
    return true;
  }
  const auto blank = rest.find(' ');
  caption = rest.substr(0, blank);
  rest = blank == std::string::npos ? "" : TrimBlanks(rest.substr(blank + 1));
  return true;
}

// A value: the rest of the line, without the quotes when it is quoted as a whole.
std::string Unquote(const std::string& s) {
  const std::string t = TrimBlanks(s);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
  return t;
}

// Calls one of the text-answering window functions once: they act (open, set, press), so they are
// never called a second time just to learn the length. Answers are short lines; a longer one is cut.
template <class Call>
int32_t Answer(Call call, std::string& text) {
  std::vector<char> buf(65536);
  int32_t length = 0;
  const int32_t r = call(buf.data(), static_cast<int32_t>(buf.size()), &length);
  text = buf.data();
  return r;
}

void PrintLines(std::ostream& out, const std::string& text) {
  if (text.empty()) return;
  out << text;
  if (text.back() != '\n') out << "\n";
}

}  // namespace

void TBenchHost::EditCommand(int32_t hSeqCmd, int32_t hMeasure) {
  std::string text;
  const int32_t r =
      Answer([&](char* t, int32_t c,
                 int32_t* n) { return Plugin_.orvx_EditSeqCommandOpen(Option_, hMeasure, hSeqCmd, t, c, n); },
             text);
  if (r == ORVX_OK) {
    PrintLines(Out_, text);
    return;
  }
  if (text == "no editor") {
    // No editor window for the class: EditSeqCommand answers as it always did.
    int32_t value = 1;
    Plugin_.orvx_EditSeqCommand(Option_, hMeasure, hSeqCmd, &value);
    Out_ << "Value=" << value << "\n";
    return;
  }
  Out_ << "edit: " << text << "\nValue=1\n";
}

bool TBenchHost::RunWindowVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  auto bad = [&](const std::string& message) {
    ok = Fail(lineNo, message);
    return true;
  };
  std::string text;
  if (verb == "window") {
    const std::string name = Unquote(rest);
    if (name.empty()) return bad("window: missing NAME");
    const int32_t r =
        Answer([&](char* t, int32_t c,
                   int32_t* n) { return Plugin_.orvx_WindowOpen(Option_, name.c_str(), t, c, n); },
               text);
    if (r != ORVX_OK) {
      if (text.empty() || text == "no window " + name)
        text = name == "main" ? "no main window" : "no window " + name;
      Out_ << "window: " << text << "\n";
      return true;
    }
    if (name == "main") {
      // The main window's own summary, as this verb always printed it.
      std::string info;
      if (Answer(
              [&](char* t, int32_t c, int32_t* n) { return Plugin_.orvx_MainWindowInfo(Option_, t, c, n); },
              info) == ORVX_OK)
        PrintLines(Out_, info);
      return true;
    }
    PrintLines(Out_, text);
  } else if (verb == "set") {
    std::string caption;
    if (!TakeCaption(rest, caption)) return bad("set: expected \"CAPTION\" VALUE");
    const std::string value = Unquote(rest);
    if (Answer(
            [&](char* t, int32_t c, int32_t* n) {
              return Plugin_.orvx_WindowSet(Option_, caption.c_str(), value.c_str(), t, c, n);
            },
            text) != ORVX_OK)
      Out_ << "set: " << text << "\n";
  } else if (verb == "press") {
    std::string caption;
    if (!TakeCaption(rest, caption)) return bad("press: expected \"CAPTION\"");
    const int32_t r =
        Answer([&](char* t, int32_t c,
                   int32_t* n) { return Plugin_.orvx_WindowPress(Option_, caption.c_str(), t, c, n); },
               text);
    if (r != ORVX_OK)
      Out_ << "press: " << text << "\n";
    else
      PrintLines(Out_, text);
  } else if (verb == "show") {
    if (Answer([&](char* t, int32_t c, int32_t* n) { return Plugin_.orvx_WindowShow(Option_, t, c, n); },
               text) != ORVX_OK)
      Out_ << "show: " << text << "\n";
    else
      PrintLines(Out_, text);
  } else {
    return false;
  }
  return true;
}
