// Control registration.
#include "registration/registration.h"

#include "driver/messages.h"
#include "locations/locations.h"
#include "settings/settings_file.h"
#include "uninstall/redirection.h"

namespace axsetup {
namespace {

// judged: an elevated run starts nothing for a control that others could have replaced, or
// named through the settings file (which can point an entry at any DLL that exists).
void RunRegistrationProgram(Host& host, const RunState& state, const std::string& settingsPath,
                            const char* options, unsigned waitMs, ProgressCounters* progress,
                            bool judged = false) {
  const SettingsFile file = OpenSettingsFile(host, settingsPath);
  const std::string baseDir =
      settingsPath.empty() ? GetProgramDir(host) : ExtractDirectory(file.path);
  const std::string systemDir = GetSystemDir(host);
  const std::string program = systemDir + "\\RegSvr32.exe";
  // Tested once, before any control: under Wine each lookup of this mixed-case name scans the
  // whole system directory and costs as much as a profile read, and the program does not come
  // or go during the run. Without it nothing can be started.
  if (!host.FileExists(program)) {
    Log(host, state, "no " + program + ": no control started");
    return;
  }
  judged = judged && host.IsElevated();
  const bool namedByOthers = judged && OthersMayChangeFile(host, file.path);
  for (unsigned n = 1;; ++n) {
    const std::string entry = ReadControlEntry(host, file, n);
    if (entry.empty()) break;
    const std::string control = baseDir + "\\" + entry;
    if (!host.FileExists(control)) {
      Log(host, state, "skipped " + control + ": no such file");
      continue;
    }
    if (namedByOthers || (judged && OthersMayChangeFile(host, control))) {
      // Its registration stays, for the system's tools; the uninstall goes on.
      Log(host, state,
          "not unregistered " + control + ": others may change " +
              (namedByOthers ? "the settings file " + file.path + " that names it"
                             : std::string("it")) +
              ", or a folder on its path");
      continue;
    }
    // Both paths quoted, so blanks in them stay inside one argument of the registration program.
    const std::string line = "\"" + program + "\"" + options + "\"" + control + "\"";
    if (progress) progress->Step(control);
    // Started in the system directory: a control that loads a library by its bare name finds
    // it in the current directory too, and the uninstall's own (the temporary directory)
    // is one that every user can write.
    const StartResult run = host.StartProgram(line, kSwShowNormal, waitMs, systemDir);
    if (!run) {
      Log(host, state, "could not start " + line + ": " + DescribeError(host, run.error));
    } else if (run.ended) {
      Log(host, state, "ran " + line + ": exit code " + std::to_string(run.exitCode));
    } else {
      Log(host, state, "started " + line + (waitMs > 0 ? ": not ended within its wait" : ""));
    }
  }
}

}  // namespace

void RegisterControls(Host& host, const RunState& state, const std::string& settingsPath) {
  RunRegistrationProgram(host, state, settingsPath, " /s ", 0, nullptr);
}

void UnregisterControls(Host& host, const RunState& state, const std::string& settingsPath,
                        unsigned waitMs, ProgressCounters* progress) {
  RunRegistrationProgram(host, state, settingsPath, " /u /s ", waitMs, progress);
}

void UnregisterInstalledControls(Host& host, const RunState& state, const std::string& settingsPath,
                                 ProgressCounters* progress) {
  RunRegistrationProgram(host, state, settingsPath, " /u /s ", kUnregisterWaitMs, progress, true);
}

void RunRegistrationModes(Host& host, const RunState& state) {
  if (state.UnregisterSwitch) {
    UnregisterControls(host, state, std::string(), state.RegisterSwitch ? kUnregisterWaitMs : 0);
  }
  if (state.RegisterSwitch) RegisterControls(host, state, std::string());
}

}  // namespace axsetup
