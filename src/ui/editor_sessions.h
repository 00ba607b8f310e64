#pragma once

// Lets a script hold the sequence editors open (bench host `edit @N`): registers, per class that has
// an editor, how to load it and what its OK and Cancel do. Install registers them; the registrations
// look the editors up when used, so they are safe before the editors exist (no editor: not opened).
void RegisterSeqEditorSessions();
void UnregisterSeqEditorSessions();
