// Treats the input as a user and a raw command line. Checks what the splitter, the /H parser
// and the scan must always guarantee, then runs the whole program on an installation and
// checks what it may do to it and what it must not.
// The first byte picks the user: its value mod 3 answers the uninstall question Yes, No or
// Cancel (unless /S answers it), and (value / 3) mod 2 holds one file of the installation open. The
// rest is the command line.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/run_state.h"
#include "host/failure_report.h"
#include "support/memory_host.h"
#include "text_conversion_checks.h"

namespace {

constexpr int kIdNo = 7;
constexpr int kIdCancel = 2;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Rest(const std::string& arg) { return arg.size() > 2 ? arg.substr(2) : std::string(); }

std::string Key(const std::string& arg) {
  std::string key = arg.substr(0, 2);
  if (key.size() == 2 && key[1] >= 'a' && key[1] <= 'z') key[1] = static_cast<char>(key[1] - 32);
  return key;
}

bool IsHSwitch(const std::string& arg) { return Key(arg) == "/H"; }

bool HasSwitch(const std::vector<std::string>& args, const char* key) {
  for (const std::string& arg : args) {
    if (Key(arg) == key) return true;
  }
  return false;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Blanks, one optional sign, at least one digit, nothing after.
bool IsDecimal(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
}

// Independent of ParseInteger: strtoll, then the 32-bit range.
bool ReferenceDecimal(const std::string& text, std::int32_t& value) {
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

void CheckParseInteger(const std::string& text) {
  std::int32_t value = 0;
  const bool accepted = axsetup::ParseInteger(text, value);
  if (!IsDecimal(text)) return;
  std::int32_t expected = 0;
  const bool inRange = ReferenceDecimal(text, expected);
  Check(accepted == inRange);
  Check(!accepted || value == expected);
}

// The rest of the first /H argument that does not parse, if any.
bool FirstBadInteger(const std::vector<std::string>& args, std::string& rest) {
  for (const std::string& arg : args) {
    std::int32_t unused = 0;
    if (IsHSwitch(arg) && !axsetup::ParseInteger(Rest(arg), unused)) {
      rest = Rest(arg);
      return true;
    }
  }
  return false;
}

struct Scan {
  axsetup::RunState state;
  bool failed = false;
};

// /?, /S and the latest /L<file> before the first /U, a /H that does not parse or not.
void SilentAndLog(const std::vector<std::string>& args, bool& usage, bool& silent,
                  std::string& log) {
  for (const std::string& arg : args) {
    if (Key(arg) == "/U") return;
    if (Key(arg) == "/?") usage = true;
    if (Key(arg) == "/S") silent = true;
    if (Key(arg) == "/L") log = arg.substr(2);
  }
}

Scan CheckScan(const std::vector<std::string>& args) {
  std::string badRest;
  const bool expectFailure = FirstBadInteger(args, badRest);
  Scan scan;
  try {
    axsetup::ScanArguments(args, scan.state);
  } catch (const axsetup::UnexpectedFailure& failure) {
    scan.failed = true;
    Check(failure.typeName == "EConvertError");
    Check(failure.message == "'" + badRest + "' is not a valid integer value");
  }
  Check(scan.failed == expectFailure);
  bool usage = false;
  bool silent = false;
  std::string log;
  SilentAndLog(args, usage, silent, log);
  Check(scan.state.UsageSwitch == usage);
  Check(scan.state.SilentSwitch == silent);
  Check(scan.state.LogPath == log);
  if (!scan.failed) {
    Check(scan.state.UninstallSeen == HasSwitch(args, "/U"));
    Check(scan.state.RegisterSwitch == HasSwitch(args, "/R"));
    Check(scan.state.UnregisterSwitch == HasSwitch(args, "/K"));
    Check(scan.state.MessageSwitch == HasSwitch(args, "/M"));
  }
  return scan;
}

// The installation and its surroundings. Without shell folders in the registry the menu and
// the desktop are the defaults under the Windows directory. The entries that no uninstall of
// the installation may touch are sentinels: the menu's other shortcut, the desktop's other
// file, the sub-directory, a directory elsewhere and a file in the drive's root.
const char kSettings[] =
    "[RegActiveX]\nAX1=a.ocx\nAX2=bin\\b.ocx\n\n[UnInstall]\nProgramMenuDir=Tools\nDeskTop=App\n";
const char kRegSvr32[] = "C:\\WINDOWS\\SYSTEM\\RegSvr32.exe";
const char kMenuDir[] = "C:\\WINDOWS\\Startmen\\Programs\\Tools";
const char kDesktopLink[] = "C:\\WINDOWS\\Desktop\\App.lnk";
const char kHeld[] = "C:\\App\\held.dat";
const char kProgram[] = "C:\\App\\axsetup.exe";  // running: it cannot delete its own file
const char* const kControls[] = {"a.ocx", "bin\\b.ocx"};

struct Entry {
  const char* path;
  bool directory;
  std::uint32_t attributes;
};
const Entry kEntries[] = {
    {"C:\\App", true, 0},
    {kProgram, false, axsetup::kAttrArchive},
    {"C:\\App\\axsetup.ini", false, axsetup::kAttrArchive},
    {"C:\\App\\a.ocx", false, axsetup::kAttrArchive},
    {"C:\\App\\readme.txt", false, axsetup::kAttrReadOnly},
    {kHeld, false, axsetup::kAttrArchive | axsetup::kAttrHidden},
    {"C:\\App\\bin", true, 0},  // one level only: it and its file stay
    {"C:\\App\\bin\\b.ocx", false, axsetup::kAttrArchive},
    {kRegSvr32, false, axsetup::kAttrArchive},
    {kMenuDir, true, 0},
    {"C:\\WINDOWS\\Startmen\\Programs\\Tools\\App.lnk", false, axsetup::kAttrArchive},
    {"C:\\WINDOWS\\Startmen\\Programs\\Other.lnk", false, axsetup::kAttrArchive},
    {kDesktopLink, false, axsetup::kAttrArchive},
    {"C:\\WINDOWS\\Desktop\\App.pif", false, axsetup::kAttrArchive},
    {"C:\\Keep", true, 0},
    {"C:\\Keep\\keep.txt", false, axsetup::kAttrReadOnly},
    {"C:\\Empty", true, 0},
    {"C:\\TEMP", true, 0},
    {"C:\\root.txt", false, axsetup::kAttrArchive},
};

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }

bool Is(const Entry& entry, const char* path) { return std::string(entry.path) == path; }

// Whether an entry may go and whether it must, decided before the run.
struct Fate {
  bool mayGo = false;
  bool mustGo = false;
};

void CheckWholeRun(unsigned char user, const std::string& commandLine,
                   const std::vector<std::string>& args, const Scan& scan) {
  const int answers[] = {axsetup::kIdYes, kIdNo, kIdCancel};
  const int answer = answers[user % 3];
  const bool held = (user / 3) % 2 == 1;

  axsetup::MemoryHost host;
  for (const Entry& entry : kEntries) {
    if (entry.directory) {
      host.AddDir(entry.path);
    } else {
      host.AddFile(entry.path, Is(entry, "C:\\App\\axsetup.ini") ? kSettings : "",
                   entry.attributes);
    }
  }
  if (held) host.Find(kHeld)->inUse = true;
  host.answers.push_back(answer);
  host.commandLine = commandLine;

  // A silent run shows no box at all (the host fails on one) and takes the answer as Yes.
  const bool silent = scan.state.SilentSwitch;
  host.failOnBox = silent;
  const bool asked = !scan.failed && scan.state.UninstallSeen && !scan.state.UninstallDir.empty();
  const bool yes = asked && (silent || answer == axsetup::kIdYes);
  // The log is written where /L says, even into the directory being removed: that one file
  // may come back.
  const axsetup::MemoryHost::Node* logNode =
      scan.state.LogPath.empty() ? nullptr : host.Find(host.GetFullPath(scan.state.LogPath));
  const std::string& given = scan.state.UninstallDir;
  // The uninstall works on one absolute directory: a relative target is resolved once; a
  // fully qualified one or a drive name is taken as given.
  const bool qualified =
      (given.size() >= 3 && given[1] == ':' && given[2] == '\\') || given.rfind("\\\\", 0) == 0;
  const bool driveName = given.size() <= 3 && given.find(':') != std::string::npos;
  const std::string target = qualified || driveName ? given : host.GetFullPath(given);
  // Windows drops trailing dots and blanks only from a last component: a target spelled with
  // them lists nothing, so its files may stay.
  const bool plain = !target.empty() && host.GetFullPath(target) == target;
  // A drive root is no entry: nothing in one counts as in the target.
  const axsetup::MemoryHost::Node* found = yes ? host.Find(target) : nullptr;
  // The folders that hold more than an installation are refused before anything is done: the
  // Windows, system and temporary directories and the shell folders' defaults.
  bool systemFolder = false;
  for (const char* folder :
       {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\TEMP", "C:\\WINDOWS\\Startmen",
        "C:\\WINDOWS\\Startmen\\Programs", "C:\\WINDOWS\\Desktop"}) {
    systemFolder = systemFolder || (found && found == host.Find(folder));
  }
  const axsetup::MemoryHost::Node* targetNode = systemFolder ? nullptr : found;
  const bool purge = targetNode && targetNode->directory;
  // Once checked, the settings file is looked for in the directory that was opened, whatever the
  // spelling that led there ("C:\\App " opens C:\\App).
  const bool settings = targetNode && host.Exists(targetNode->path + "\\axsetup.ini");
  const axsetup::MemoryHost::Node* menuNode = host.Find(kMenuDir);
  std::vector<Fate> fates;
  for (const Entry& entry : kEntries) {
    const axsetup::MemoryHost::Node* node = host.Find(entry.path);
    const axsetup::MemoryHost::Node* parent = host.Find(Parent(entry.path));
    const bool inTarget = purge && parent == targetNode;
    const bool shortcut = settings && (parent == menuNode || Is(entry, kDesktopLink));
    Fate fate;
    fate.mayGo =
        inTarget || shortcut || (purge && node == targetNode) || (settings && node == menuNode);
    fate.mustGo = ((inTarget && plain) || shortcut) && !entry.directory &&
                  !(held && Is(entry, kHeld)) && !Is(entry, kProgram) && node != logNode &&
                  // The settings go only once nothing else stays, and bin always does.
                  !(inTarget && Is(entry, "C:\\App\\axsetup.ini"));
    fates.push_back(fate);
  }
  const bool heldInTarget = held && purge && plain && host.Find(Parent(kHeld)) == targetNode;
  const bool programInTarget = purge && plain && host.Find(Parent(kProgram)) == targetNode;

  // The log as the driver resolves it, against the current directory at the start.
  const std::string logPath =
      scan.state.LogPath.empty() ? std::string() : host.GetFullPath(scan.state.LogPath);
  const bool logExisted = !logPath.empty() && host.Exists(logPath);
  const int code = axsetup::RunProgram(host);

  // The usage before /U, whatever else the line holds: one box unless silent, and nothing
  // else done, not even a log made.
  if (scan.state.UsageSwitch) {
    Check(code == 0);
    Check(silent ? host.boxes.empty()
                 : host.boxes.size() == 1 && host.boxes[0].caption == "使用说明");
    Check(host.started.empty());
    for (const Entry& entry : kEntries) Check(host.Exists(entry.path));
    Check(logPath.empty() || host.Exists(logPath) == logExisted);
    return;
  }
  if (scan.failed || !scan.state.UninstallSeen) {
    Check(code == (scan.failed ? 1 : 0));
  } else {
    Check(code == axsetup::kExitSuccess || code == axsetup::kExitDeclined ||
          code == axsetup::kExitFailed || code == axsetup::kExitRestartRequired);
  }
  bool fileGone = false;
  for (std::size_t i = 0; i < fates.size(); ++i) {
    const bool exists = host.Exists(kEntries[i].path);
    Check(exists || fates[i].mayGo);
    Check(!exists || !fates[i].mustGo);
    fileGone = fileGone || (!exists && !kEntries[i].directory);
  }

  if (scan.failed) {
    // The scan fails before any action.
    Check(silent ? host.boxes.empty()
                 : host.boxes.size() == 1 && host.boxes[0].caption == "Application Error");
    Check(host.started.empty());
    return;
  }
  const std::string program = "\"" + std::string(kRegSvr32) + "\"";
  if (!scan.state.UninstallSeen) {
    const bool registers = HasSwitch(args, "/R");
    const bool unregisters = HasSwitch(args, "/K");
    std::vector<std::string> expected;
    for (const char* control : kControls) {
      if (unregisters) expected.push_back(program + " /u /s \"C:\\App\\" + control + "\"");
    }
    for (const char* control : kControls) {
      if (registers) expected.push_back(program + " /s \"C:\\App\\" + control + "\"");
    }
    Check(host.boxes.empty());
    Check(host.started.size() == expected.size());
    for (std::size_t i = 0; i < host.started.size(); ++i) {
      Check(host.started[i].commandLine == expected[i]);
      // Only an unregistration followed by registrations is waited for.
      const bool waited = unregisters && registers && i < std::size(kControls);
      Check((host.started[i].waitMs > 0) == waited);
    }
    return;
  }
  if (!asked) {
    // The relocation: one copy in a fresh directory, started on the installation, and no more.
    Check(host.boxes.empty());
    Check(host.started.size() == 1);
    const std::string& line = host.started[0].commandLine;
    const std::string copy = line.substr(1, line.find('"', 1) - 1);
    Check(StartsWith(copy, "C:\\TEMP\\axsetup-") && EndsWith(copy, "\\axsetup.exe"));
    // The copy is told /S and the log, which the waiting program made absolute, before its /U.
    std::string options = silent ? "/S " : "";
    if (!logPath.empty()) options += "/L\"" + logPath + "\" ";
    Check(line == "\"" + copy + "\" " + options + "/U\"C:\\App\"");
    Check(host.Exists(copy));
    return;
  }
  Check(silent ? host.boxes.empty() : !host.boxes.empty() && host.boxes[0].caption == "卸载提示");
  if (!yes) {
    Check(host.boxes.size() == 1);
    Check(host.started.empty());
    return;
  }
  // The controls of the target's settings file, each waited for and all before the first
  // deletion so that they are free. A control is only started when its file exists.
  Check(host.started.size() == (settings ? std::size(kControls) : 0u));
  for (std::size_t i = 0; i < host.started.size(); ++i) {
    const std::string& line = host.started[i].commandLine;
    Check(StartsWith(line, program + " /u /s \""));
    Check(EndsWith(line, std::string("\\") + kControls[i] + "\""));
    Check(host.started[i].waitMs > 0);
  }
  std::size_t lastStart = 0;
  std::size_t firstDelete = host.log.size();
  for (std::size_t i = 0; i < host.log.size(); ++i) {
    if (StartsWith(host.log[i], "Start ")) lastStart = i;
    if (StartsWith(host.log[i], "Delete ") && firstDelete == host.log.size()) firstDelete = i;
  }
  Check(!fileGone || firstDelete < host.log.size());  // the log still records deletions
  Check(host.started.empty() || lastStart < firstDelete);
  // A file that cannot be deleted stays, with a notice naming it.
  const auto named = [&](const char* name) {
    for (const auto& box : host.boxes) {
      if (box.text.find(name) != std::string::npos) return true;
    }
    return false;
  };
  if (heldInTarget && !silent) Check(named("held.dat"));
  // bin stays, so the program and its settings stay with it: the entry's line finishes later.
  if (programInTarget) Check(host.Exists(kProgram) && host.Exists("C:\\App\\axsetup.ini"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned char user = size > 0 ? data[0] : 0;
  const std::string raw =
      size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
  const std::vector<std::string> args = axsetup::SplitCommandLine(raw);
  for (const std::string& arg : args) {
    Check(!arg.empty());
    Check(arg.find('"') == std::string::npos && arg.find('\0') == std::string::npos);
    CheckParseInteger(Rest(arg));
  }
  const Scan scan = CheckScan(args);
  CheckWholeRun(user, raw, args, scan);
  fuzzing::CheckTextConversion(data, size, Check);
  return 0;
}
