#pragma once

// Waits `ms` of option time. On the UI thread it pumps window messages first and then after every
// step of at most 15 ms; on any other thread it only sleeps, in steps of at most 15 ms. Returns at
// once (and from any step) when the option is being removed (OptionState -1), and on a worker
// thread also when that worker is told to terminate.
void WaitMs(double ms);

// Pumps pending window messages once on the UI thread; does nothing elsewhere.
void PumpMessages();
