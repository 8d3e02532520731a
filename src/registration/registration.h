// Registering and unregistering the listed controls through the system's registration
// program. Plain C++.
#pragma once

#include <string>

#include "driver/run_state.h"
#include "host/host.h"

namespace axsetup {

// How long a step that depends on an unregistration waits for each registration program.
constexpr unsigned kUnregisterWaitMs = 10000;

// For AX1, AX2, ... of the settings file (the default one when settingsPath is empty), starts
// "<system>\RegSvr32.exe" /s "<control>" for every entry whose control file exists. Entries
// resolve against the settings file's directory, which for the default file is the program's.
// A missing file or program is skipped silently. Nothing is waited for.
void RegisterControls(Host& host, const RunState& state, const std::string& settingsPath);

// The same with /u /s. With waitMs > 0, waits up to that long for each registration program
// to end before starting the next, so that the controls are released when it returns.
// progress, when given, counts each control as a step.
void UnregisterControls(Host& host, const RunState& state, const std::string& settingsPath,
                        unsigned waitMs = 0, ProgressCounters* progress = nullptr);

// The uninstall's step: UnregisterControls with kUnregisterWaitMs, except that an elevated run
// starts no registration program on a control that others could have replaced or named
// (OthersMayChangeFile of the control, or of the settings file): the program would run it with
// an administrator's rights. Such a control is logged with why and left registered. A run that
// is not elevated loads it with no more than the user's own rights, and /R and /K, which the
// installer runs, are not judged.
void UnregisterInstalledControls(Host& host, const RunState& state, const std::string& settingsPath,
                                 ProgressCounters* progress);

// The registration modes: /K unregisters, then /R registers, whatever their order. With both,
// each unregistration is waited for, so that it cannot end after the registration that follows.
void RunRegistrationModes(Host& host, const RunState& state);

}  // namespace axsetup
