// Verbs for a program that drives the bench host through a pipe (`script -`) one line at a time: it
// must know when a line's output is complete, and a mistake in one line must not end the session (and
// with it the installation the program still wants to uninstall).
#include <iostream>

#include "bench_host.h"

bool TBenchHost::RunPipeVerb(const std::string& verb, std::string rest, int lineNo, bool& ok) {
  if (verb == "echo") {
    // Lines run in order and each flushes what it printed, so this line's text follows all of it.
    Out_ << rest << "\n";
  } else if (verb == "onerror") {
    if (rest == "continue")
      ContinueOnError_ = true;
    else if (rest == "stop")
      ContinueOnError_ = false;
    else
      ok = Fail(lineNo, "onerror: continue or stop");
  } else {
    return false;
  }
  return true;
}
