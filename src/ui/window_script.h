#pragma once
#include <cstdint>
#include <functional>
#include <string>

class TWindow;
class TSequenceCmd;

// Driving the option's windows by name and their controls by caption, as the bench host's window
// verbs and an operator's terminal script do. One window at a time is the current one: the last one
// opened by name, or a sequence command's editor while it is open. UI thread only.

// Windows that can be opened by name register how to reach them: `get` shows nothing, it only
// returns the window (null when there is none now).
void RegisterScriptWindow(const std::string& name, std::function<TWindow*()> get);
void ClearScriptWindows();
bool HasScriptWindow(const std::string& name);

// Shows the window as its menu entry or button would and makes it current; text receives
// "window CAPTION". False (reason in text) when there is no such window or an editor is open.
bool OpenScriptWindow(const std::string& name, std::string& text);
// Makes an already shown window current (after a menu entry opened it by its window name).
bool SelectScriptWindow(const std::string& name, std::string& text);
// Sets a control of the current window by caption; false with the reason in text.
bool SetScriptControl(const std::string& caption, const std::string& value, std::string& text);
// Presses a button of the current window by caption; when that closes an open editor, text receives
// "Value=N" with what EditSeqCommand answers (0 OK, 1 cancelled) and the editor is gone.
bool PressScriptButton(const std::string& caption, std::string& text);
// The current window's caption line and one line per registered control.
bool DescribeScriptWindow(std::string& text);
// For a front end, without showing anything or changing the current window: with an empty name, the
// names that open a window, one a line; with a name ("." for the current window, an open editor
// included), "window<TAB>CAPTION<TAB>1|0 (shown)" and TWindow::ListControls' lines. False (reason in
// text) when there is no such window now.
bool ListScriptWindow(const std::string& name, std::string& text);

// Opens the class's editor window for the command as the current window without waiting for it to
// close. False when the class has no editor window (EditSeqCommand answers 1 then) or another editor
// is open.
bool OpenScriptEditor(int32_t classIndex, TSequenceCmd* cmd, std::string& text);
// Ends an open editor without touching its command (the command is going away, or the option is).
void CloseScriptEditorFor(const TSequenceCmd* cmd);
void CloseScriptEditor();
