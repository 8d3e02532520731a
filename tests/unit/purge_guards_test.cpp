// What an uninstall must never reach: another directory through a link or a dropped blank, an
// entry through a look-alike name, a root however spelled, a folder that holds more than an
// installation, and a refused target's controls and shortcuts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "locations/shell_folders.h"
#include "support/memory_host.h"
#include "uninstall/purge.h"
#include "uninstall/uninstall.h"

namespace axsetup {
namespace {

// Runs uninstalls against an in-memory host and checks what is gone, what is left, which notice
// came up and which exit code came back. The fixture lays out one machine full of other people's
// files; each table row copies that host, adds its own links, faults or installation, answers Yes
// to the question and is then checked. A row's changes must be in place before the run starts.
// Separate tests cover where the settings are read from, the wording of the notices, and a
// directory that someone tries to swap in the middle of a purge.
constexpr std::uint32_t kCurrentUser = 0x80000001u;
// SetUp writes this path and the desktop's into the registry, which is where the uninstall learns
// them; a row that needs another Programs folder overwrites the registry value.
const std::string kPrograms = "C:\\Users\\me\\Start Menu\\Programs";
const std::string kDesktop = "C:\\Users\\me\\Desktop";
// Both refusals open with the same words, so this ending and the next are what tell a suspected
// drive root from a known system or user folder.
const std::string kDriveNotice = "它可能是驱动器。";
const std::string kSystemNotice = "它是系统或用户文件夹。";

// One uninstall and what must be true after it. The two path lists name what is worth checking,
// not everything the run deletes or keeps, and setUp may be null when the fixture's layout is
// enough.
struct GuardCase {
  const char* what;
  std::string target;
  std::function<void(MemoryHost&)> setUp;
  std::vector<std::string> gone;   // deleted by the uninstall
  std::vector<std::string> stays;  // left exactly where they are
  std::string notice;              // the end of the one notice after the question; "" for none
  int exitCode;
  // Judged by whether a process was started, so it is also false where the directory simply has no
  // settings file. Shortcuts are checked through the path lists instead.
  bool stepsRun;  // the settings file's controls and shortcuts were acted on
};

struct PurgeGuardsTest : ::testing::Test {
  MemoryHost host;
  void SetUp() override {
    // The program runs from a temporary directory, outside the installations being removed, so it
    // does not stand in the way of its own purge.
    host.modulePath = "C:\\TEMP\\axsetup-1\\axsetup.exe";
    host.AddFile(host.modulePath);
    // Needed for the control step: the uninstall starts this program to unregister grid.ocx, and
    // the started process is the evidence that the steps ran.
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
    const std::pair<const char*, std::string> folders[] = {
        {"Start Menu", "C:\\Users\\me\\Start Menu"},
        {"Programs", kPrograms},
        {"Startup", kPrograms + "\\Startup"},
        {"Desktop", kDesktop},
        {"Personal", "C:\\Users\\me\\Documents"}};
    for (const auto& [name, path] : folders) {
      host.SetRegistry(kCurrentUser, ShellFoldersKey, name, {RegistryValueKind::rvText, path});
      // A file belonging to someone else makes each folder exist and would be lost if the folder
      // were purged.
      host.AddFile(path + "\\theirs.txt");
    }
    // These folders are told to the host directly rather than through the registry, so the guards
    // have to consult both sources.
    host.systemFolders = {"C:\\Users\\me", "C:\\Users", "C:\\Program Files",
                          "C:\\Program Files\\Common Files", "C:\\ProgramData"};
    for (const std::string& path : host.systemFolders) host.AddFile(path + "\\theirs.txt");
    host.AddFile("C:\\WINDOWS\\win.ini");
    host.AddFile("C:\\WINDOWS\\SYSTEM\\theirs.dll");
    host.AddFile("C:\\TEMP\\theirs.tmp");
    // The shortcut that DeskTop=App in the settings stands for. It exists in every row, so its
    // survival shows that a refusal came before the shortcut step.
    host.AddFile(kDesktop + "\\App.lnk");
    // The usual destination of the rows' links: if this file disappears, a purge has followed a
    // link out of its target.
    host.AddFile("C:\\Other\\keep.txt");
  }
  // An installation at dir with a control and a settings file naming a menu folder.
  static void Install(MemoryHost& h, const std::string& dir, const std::string& menu) {
    // Takes the host as a parameter because the table rows install into their own copy, not into
    // the fixture's member.
    h.AddFile(dir + "\\axsetup.ini", "[RegActiveX]\nAX1=grid.ocx\n[UnInstall]\nProgramMenuDir=" +
                                         menu + "\nDeskTop=App\n");
    h.AddFile(dir + "\\grid.ocx");
  }
};

TEST_F(PurgeGuardsTest, EachTargetIsPurgedOnlyWhereItLiesAndRefusedBeforeAnyStep) {
  // Repeated backslashes count as one separator, so this run makes a value long without changing
  // the folder it names: Vendor, 3000 backslashes and Tools are 3011 characters that still mean
  // Vendor\Tools.
  const std::string longGap(3000, '\\');
  // With Vendor and Tools around it, the value is 11 characters longer than kMaxSettingLength.
  const std::string tooLongGap(kMaxSettingLength, '\\');
  const std::vector<GuardCase> cases = {
      {"a trailing blank names the folder without it, never the link of that name",
       "C:\\App ",
       [](MemoryHost& h) {
         h.AddLink("\\\\?\\C:\\App ", "C:\\Other");
         h.AddFile("C:\\App\\a.txt");
       },
       {"C:\\App\\a.txt", "C:\\App"},
       {"C:\\Other\\keep.txt", "\\\\?\\C:\\App "},
       "",
       kExitSuccess,
       false},
      // Nothing at the name Windows makes of it: nothing is removed, and the exit code says so.
      {"a trailing blank with nothing behind it but the link",
       "C:\\App ",
       [](MemoryHost& h) { h.AddLink("\\\\?\\C:\\App ", "C:\\Other"); },
       {},
       {"C:\\Other\\keep.txt", "\\\\?\\C:\\App "},
       "",
       kExitFailed,
       false},
      {"a menu value with a trailing blank",
       "C:\\App",
       [](MemoryHost& h) {
         // The quotes keep the blank at the end of the value. The folder App Tools is not created
         // here, so the row also shows that a missing menu folder does not fail the uninstall.
         Install(h, "C:\\App", "\"App Tools \"");
         h.AddLink("\\\\?\\" + kPrograms + "\\App Tools ", "C:\\Other");
       },
       {"C:\\App\\grid.ocx", "C:\\App", kDesktop + "\\App.lnk"},
       {"C:\\Other\\keep.txt"},
       "",
       kExitSuccess,
       true},
      {"a link earlier in the menu path leads out of the Programs folder",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "Contoso\\Tools");
         h.AddFile("C:\\Other\\Tools\\keep.lnk");
         // The menu folder Contoso\Tools now really lies at C:\Other\Tools. It is passed over
         // without a notice, and the rest of the uninstall goes on.
         h.AddLink(kPrograms + "\\Contoso", "C:\\Other");
       },
       {"C:\\App", kDesktop + "\\App.lnk"},
       {"C:\\Other\\Tools\\keep.lnk"},
       "",
       kExitSuccess,
       true},
      {"or to a folder beside it that shares its name as a prefix",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "Contoso\\Tools");
         // As plain text, the path of ProgramsX begins with the path of Programs, so a containment
         // check must also see that the match ends at a separator.
         h.AddFile(kPrograms + "X\\Tools\\keep.lnk");
         h.AddLink(kPrograms + "\\Contoso", kPrograms + "X");
       },
       {"C:\\App", kDesktop + "\\App.lnk"},
       {kPrograms + "X\\Tools\\keep.lnk"},
       "",
       kExitSuccess,
       true},
      {"a Programs folder that is itself a link may lie anywhere",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "App Tools");
         h.AddFile("D:\\Menu\\App Tools\\App.lnk");
         // Both sides have to be resolved before they are compared: the menu folder ends up at
         // D:\Menu\App Tools, which is inside D:\Menu though not inside C:\Redirected as spelled.
         h.AddLink("C:\\Redirected", "D:\\Menu");
         h.SetRegistry(kCurrentUser, ShellFoldersKey, "Programs",
                       {RegistryValueKind::rvText, "C:\\Redirected"});
       },
       {"C:\\App", "D:\\Menu\\App Tools\\App.lnk", "D:\\Menu\\App Tools"},
       {},
       "",
       kExitSuccess,
       true},
      {"so may the earlier components of the installation directory",
       "C:\\Apps\\App",
       [](MemoryHost& h) {
         h.AddFile("D:\\Apps\\App\\a.txt");
         // Only the last component decides whether the target is a link. Here that is a real
         // folder, so its contents on D: are purged, while the link C:\Apps above it stays.
         h.AddLink("C:\\Apps", "D:\\Apps");
       },
       {"D:\\Apps\\App\\a.txt", "D:\\Apps\\App"},
       {"C:\\Apps", "D:\\Apps"},
       "",
       kExitSuccess,
       false},
      {"names ending in a dot or a blank are deleted as listed, and only they",
       "C:\\App",
       [](MemoryHost& h) {
         // Windows drops a final dot or blank from an ordinary path, so deleting "readme." by its
         // plain name would hit readme. All four must go, each under its exact name.
         for (const char* name : {"readme", "readme.", "notes", "notes "}) {
           h.AddFile(std::string("\\\\?\\C:\\App\\") + name);
         }
       },
       {"\\\\?\\C:\\App\\readme.", "\\\\?\\C:\\App\\notes ", "C:\\App\\readme", "C:\\App\\notes",
        "C:\\App"},
       {},
       "",
       kExitSuccess,
       false},
      {"an installation in a drive root is refused before its steps",
       "C:",
       [](MemoryHost& h) { Install(h, "C:", "App Tools"); },
       {},
       {"C:\\axsetup.ini", "C:\\grid.ocx", kDesktop + "\\App.lnk"},
       kDriveNotice,
       kExitFailed,
       false},
      {"a target that cannot be opened counts as a root",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "App Tools");
         // A directory that cannot be opened cannot be shown not to be a root, so it is refused.
         // The installed settings file makes it visible if a step ran first.
         h.openErrors["C:\\App"] = kErrorAccessDenied;
       },
       {},
       {"C:\\App\\axsetup.ini", kDesktop + "\\App.lnk"},
       kDriveNotice,
       kExitFailed,
       false},
      {"a system folder that cannot be opened is refused as one",
       "C:\\WINDOWS",
       [](MemoryHost& h) { h.openErrors["C:\\WINDOWS"] = kErrorSharingViolation; },
       {},
       {"C:\\WINDOWS\\win.ini"},
       kSystemNotice,
       kExitFailed,
       false},
      {"a profile reached through a link in an earlier component is refused as one",
       "C:\\Apps\\ME",
       [](MemoryHost& h) { h.AddLink("C:\\Apps", "C:\\Users"); },
       {},
       {"C:\\Users\\me\\theirs.txt", "C:\\Apps"},
       kSystemNotice,
       kExitFailed,
       false},
      {"a system folder whose file system gives no file number is refused all the same",
       "C:\\WINDOWS",
       [](MemoryHost& h) {
         Install(h, "C:\\WINDOWS", "App Tools");
         // Without a file number the folder cannot be matched by identity, so the refusal has to
         // come from another comparison.
         h.noFileNumber = {"C:\\WINDOWS"};
       },
       {},
       {"C:\\WINDOWS\\axsetup.ini", kDesktop + "\\App.lnk"},
       kSystemNotice,
       kExitFailed,
       false},
      {"or when the system gives the target's file number but no folder's",
       "C:\\WINDOWS",
       [](MemoryHost& h) {
         Install(h, "C:\\WINDOWS", "App Tools");
         // The opposite gap: the target has a number, but there is none on the folders' side to
         // match it. A number without a partner must not be read as proof that the folders differ.
         h.fileNumbersLeft = 0;
       },
       {},
       {"C:\\WINDOWS\\axsetup.ini", kDesktop + "\\App.lnk"},
       kSystemNotice,
       kExitFailed,
       false},
      {"so is one that can be neither opened nor numbered",
       "C:\\WINDOWS",
       [](MemoryHost& h) {
         // Neither source of identity is left, yet the notice must still be the one for system
         // folders, not the drive notice that an unopenable C:\App gets.
         h.openErrors["C:\\WINDOWS"] = kErrorSharingViolation;
         h.noFileNumber = {"C:\\WINDOWS"};
       },
       {},
       {"C:\\WINDOWS\\win.ini"},
       kSystemNotice,
       kExitFailed,
       false},
      {"and a profile without a file number, reached through a link",
       "C:\\Apps\\ME",
       [](MemoryHost& h) {
         h.AddLink("C:\\Apps", "C:\\Users");
         // With the number gone, C:\Apps\ME has to be resolved to C:\Users\ME and then matched to
         // C:\Users\me without regard to case.
         h.noFileNumber = {"C:\\Users\\me"};
       },
       {},
       {"C:\\Users\\me\\theirs.txt"},
       kSystemNotice,
       kExitFailed,
       false},
      {"a target on a volume the system cannot place counts as a root",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "App Tools");
         // If the volume is unknown, the target cannot be told from the root of one, so doubt
         // again ends in a refusal before the control is unregistered.
         h.noVolume = {"C:\\App"};
       },
       {},
       {"C:\\App\\axsetup.ini", "C:\\App\\grid.ocx", kDesktop + "\\App.lnk"},
       kDriveNotice,
       kExitFailed,
       false},
      {"and so does a missing one: it is no plain missing folder",
       "C:\\Gone",
       [](MemoryHost& h) { h.noVolume = {"C:\\Gone"}; },
       {},
       {},
       kDriveNotice,
       kExitFailed,
       false},
      {"a target whose final path the system cannot tell counts as a root",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "App Tools");
         // The directory opens normally here; it is only its real location that stays unknown, and
         // that alone is enough to refuse.
         h.noFinalPath = {"C:\\App"};
       },
       {},
       {"C:\\App\\axsetup.ini", "C:\\App\\grid.ocx", kDesktop + "\\App.lnk"},
       kDriveNotice,
       kExitFailed,
       false},
      {"a menu folder is not purged when the Programs folder's final path cannot be told",
       "C:\\App",
       [](MemoryHost& h) {
         Install(h, "C:\\App", "App Tools");
         h.AddFile(kPrograms + "\\App Tools\\App.lnk");
         // Without the real location of Programs, nothing proves that the menu folder lies inside
         // it. The folder is skipped, but unlike a refused target this neither raises a notice nor
         // changes the exit code.
         h.noFinalPath = {kPrograms};
       },
       {"C:\\App", kDesktop + "\\App.lnk"},
       {kPrograms + "\\App Tools\\App.lnk"},
       "",
       kExitSuccess,
       true},
      // The memory host gives the same path on every drive the same file number.
      {"a folder that shares a system folder's file number on another drive is purged",
       "D:\\Program Files",
       [](MemoryHost& h) { h.AddFile("D:\\Program Files\\a.txt"); },
       {"D:\\Program Files\\a.txt", "D:\\Program Files"},
       {"C:\\Program Files\\theirs.txt"},
       "",
       kExitSuccess,
       false},
      {"a long menu value is read whole",
       "C:\\App",
       [&](MemoryHost& h) {
         // A value cut short inside the backslashes would name Vendor itself, and own.lnk would be
         // purged with it.
         Install(h, "C:\\App", "Vendor" + longGap + "Tools");
         h.AddFile(kPrograms + "\\Vendor\\own.lnk");
         h.AddFile(kPrograms + "\\Vendor\\Tools\\App.lnk");
       },
       {kPrograms + "\\Vendor\\Tools\\App.lnk", kPrograms + "\\Vendor\\Tools"},
       {kPrograms + "\\Vendor\\own.lnk"},
       "",
       kExitSuccess,
       true},
      {"one longer than any room counts as missing, never cut",
       "C:\\App",
       [&](MemoryHost& h) {
         Install(h, "C:\\App", "Vendor" + tooLongGap + "Tools");
         h.AddFile(kPrograms + "\\Vendor\\own.lnk");
         // Both menu files must survive: own.lnk shows that the value was not cut to Vendor,
         // App.lnk that it was not used whole either.
         h.AddFile(kPrograms + "\\Vendor\\Tools\\App.lnk");
       },
       {kDesktop + "\\App.lnk"},
       {kPrograms + "\\Vendor\\own.lnk", kPrograms + "\\Vendor\\Tools\\App.lnk"},
       "",
       kExitSuccess,
       true},
      {"a menu value naming a shell folder inside the Programs folder",
       "C:\\App",
       [](MemoryHost& h) { Install(h, "C:\\App", "Startup"); },
       {kDesktop + "\\App.lnk"},
       // The menu folder stays, so the settings stay for the way back.
       {kPrograms + "\\Startup\\theirs.txt", "C:\\App\\axsetup.ini"},
       kSystemNotice,
       kExitFailed,
       true},
      {"a link to the desktop is removed, not entered",
       "C:\\DeskLink",
       [](MemoryHost& h) { h.AddLink("C:\\DeskLink", kDesktop); },
       {"C:\\DeskLink"},
       {kDesktop + "\\theirs.txt"},
       "",
       kExitSuccess,
       false},
      {"a link's settings file is someone else's: nothing of it is acted on",
       "C:\\Link",
       [](MemoryHost& h) {
         Install(h, "C:\\Else", "App Tools");
         h.AddFile(kPrograms + "\\App Tools\\App.lnk");
         // Removing a link takes away only the link, so acting on the settings behind it would
         // unregister controls and delete shortcuts of an installation that stays.
         h.AddLink("C:\\Link", "C:\\Else");
       },
       {"C:\\Link"},
       {"C:\\Else\\axsetup.ini", "C:\\Else\\grid.ocx", kPrograms + "\\App Tools\\App.lnk",
        kDesktop + "\\App.lnk"},
       "",
       kExitSuccess,
       false},
      {"a link that cannot be opened is still only a link",
       "C:\\BusyLink",
       [](MemoryHost& h) {
         h.AddLink("C:\\BusyLink", kDesktop);
         // The same kind of failure turns a real directory into a suspected root. A link is exempt
         // because removing it cannot reach what lies behind it.
         h.openErrors["C:\\BusyLink"] = kErrorSharingViolation;
       },
       {"C:\\BusyLink"},
       {kDesktop + "\\theirs.txt"},
       "",
       kExitSuccess,
       false},
      {"a folder inside Program Files is uninstalled as ever",
       "C:\\Program Files\\App",
       [](MemoryHost& h) { h.AddFile("C:\\Program Files\\App\\a.txt"); },
       {"C:\\Program Files\\App"},
       {"C:\\Program Files\\theirs.txt"},
       "",
       kExitSuccess,
       false},
      {"the held target, even when it is the current directory",
       "C:\\App",
       [](MemoryHost& h) {
         h.AddFile("C:\\App\\a.txt");
         // Windows does not remove the current directory of a running process, so the folder can
         // go only after the program has moved elsewhere and released its own hold.
         h.currentDir = "C:\\App";
       },
       {"C:\\App"},
       {},
       "",
       kExitSuccess,
       false},
  };
  // Device spellings the system cannot resolve, and the folders that hold more than one
  // installation, however they are spelled, with an installation's settings file in each.
  std::vector<GuardCase> refused;
  for (const char* root :
       {"\\\\?\\GLOBALROOT\\GLOBAL??\\C:\\", "\\\\?\\GLOBALROOT\\DosDevices\\C:\\",
        "\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition1\\",
        "\\\\?\\GLOBALROOT\\ArcName\\multi(0)disk(0)rdisk(0)partition(1)\\", "\\\\?\\C:\\"}) {
    // These rows need no setup: the refusal must come from the spelling of the target, with
    // nothing installed there.
    refused.push_back(
        {"a root", root, nullptr, {}, {"C:\\Other\\keep.txt"}, kDriveNotice, kExitFailed, false});
  }
  for (const std::string& folder :
       {kDesktop, kPrograms, std::string("C:\\Users\\me\\Start Menu"),
        std::string("C:\\Users\\me\\Documents"), std::string("C:\\Users\\me"),
        std::string("C:\\Users"), std::string("C:\\Program Files"),
        std::string("c:\\program files\\common files\\"), std::string("C:\\ProgramData"),
        std::string("C:\\WINDOWS"), std::string("C:\\windows\\system"), std::string("C:\\TEMP"),
        std::string("\\\\?\\C:\\Users\\me\\Desktop")}) {
    // The lambda copies folder because it runs in the loop below, when the list that folder refers
    // to no longer exists. The lambdas that capture by reference use strings that live as long as
    // the test.
    refused.push_back({"a system or user folder",
                       folder,
                       [folder](MemoryHost& h) { Install(h, folder, "App Tools"); },
                       {},
                       {folder + "\\axsetup.ini", folder + "\\grid.ocx", kDesktop + "\\App.lnk"},
                       kSystemNotice,
                       kExitFailed,
                       false});
  }
  std::vector<GuardCase> all = cases;
  all.insert(all.end(), refused.begin(), refused.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const GuardCase& c = all[i];
    // A fresh copy for each row keeps links, faults and deletions from leaking into the next one.
    MemoryHost h = host;
    if (c.setUp) c.setUp(h);
    RunState state;
    // The single answer is for the question. A refusal adds a second box, which is why the rows
    // with a notice expect exactly two.
    h.answers = {kIdYes};
    const std::string row = std::to_string(i) + " " + c.what + ": " + c.target;
    EXPECT_EQ(RunUninstall(h, state, c.target), c.exitCode) << row;
    // Stops the test rather than just recording a failure, since the last and second boxes are
    // read below.
    ASSERT_GE(h.boxes.size(), 1u) << row;
    if (c.notice.empty()) {
      EXPECT_EQ(h.boxes.size(), 1u) << row << ": " << h.boxes.back().text;
    } else {
      ASSERT_EQ(h.boxes.size(), 2u) << row;
      const std::string& text = h.boxes[1].text;
      // Only the two ends are compared here; the directory named between them is checked in a
      // separate test.
      EXPECT_EQ(text.rfind("不能删除 [", 0), 0u) << row << ": " << text;
      EXPECT_EQ(text.substr(text.size() - c.notice.size()), c.notice) << row << ": " << text;
    }
    // In these rows a started process means that grid.ocx was being unregistered, which comes
    // after the guards have accepted the target.
    EXPECT_EQ(!h.started.empty(), c.stepsRun) << row;
    for (const std::string& path : c.gone) EXPECT_FALSE(h.Exists(path)) << row << ": " << path;
    for (const std::string& path : c.stays) EXPECT_TRUE(h.Exists(path)) << row << ": " << path;
    // Nothing of anyone else's was touched, and nothing is left held.
    for (const char* theirs : {"C:\\Other\\keep.txt", "C:\\WINDOWS\\win.ini",
                               "C:\\WINDOWS\\SYSTEM\\theirs.dll", "C:\\TEMP\\theirs.tmp"}) {
      EXPECT_TRUE(h.Exists(theirs)) << row << ": " << theirs;
    }
    // The purge holds directories while it works, and every way out has to release them, refusals
    // included.
    EXPECT_EQ(h.HeldDirectories(), 0u) << row;
  }
}

TEST_F(PurgeGuardsTest, TheSettingsFileIsReadFromTheDirectoryThatWasChecked) {
  // "C:\\App " names C:\\App; "C:\\App \\axsetup.ini" would name a file behind the link.
  Install(host, "C:\\App", "App Tools");
  host.AddLink("\\\\?\\C:\\App ", "C:\\Other");
  // A decoy: if the blank were kept when the settings path is built, this file would be read and
  // theirs.ocx unregistered.
  host.AddFile("C:\\Other\\axsetup.ini", "[RegActiveX]\nAX1=theirs.ocx\n");
  host.AddFile("C:\\Other\\theirs.ocx");
  RunState state;
  host.answers = {kIdYes};
  EXPECT_EQ(RunUninstall(host, state, "C:\\App "), kExitSuccess);
  // The path is built from the cleaned directory name, so the blank is gone from it.
  EXPECT_EQ(state.CurrentArg, "C:\\App\\axsetup.ini");
  ASSERT_EQ(host.started.size(), 1u);
  // The control's bare name in the settings is completed with the checked directory, which shows
  // both which file was read and where its entries are looked up.
  EXPECT_EQ(host.started[0].commandLine,
            "\"C:\\WINDOWS\\SYSTEM\\RegSvr32.exe\" /u /s \"C:\\App\\grid.ocx\"");
  EXPECT_TRUE(host.Exists("C:\\Other\\theirs.ocx"));
  EXPECT_FALSE(host.Exists("C:\\App"));
}

TEST_F(PurgeGuardsTest, TheNoticesNameTheTargetAsTheUserGaveIt) {
  // The guards work on resolved paths, but the notice must repeat the user's own spelling: lower
  // case and final backslash in the first target, no added backslash in the second.
  for (const std::string& target : {std::string("c:\\users\\me\\desktop\\"), std::string("C:")}) {
    MemoryHost h = host;
    RunState state;
    h.answers = {kIdYes};
    RunUninstall(h, state, target);
    ASSERT_EQ(h.boxes.size(), 2u) << target;
    const std::string why = target == "C:" ? kDriveNotice : kSystemNotice;
    EXPECT_EQ(h.boxes[1].text, "不能删除 [" + target + "] 目录内容，" + why);
    EXPECT_EQ(h.boxes[1].caption, "提示信息");
  }
}

TEST_F(PurgeGuardsTest, ADirectoryHeldForItsPurgeCannotBeSwappedWhileANoticeIsUp) {
  host.AddFile("C:\\Parent\\App\\a.txt");
  host.AddFile("C:\\Parent\\App\\busy.dll");
  // The file in the middle forces a notice halfway: a.txt is already gone by then and z.txt is
  // still to come.
  host.Find("C:\\Parent\\App\\busy.dll")->inUse = true;
  host.AddFile("C:\\Parent\\App\\z.txt");
  HostResult renamed;
  HostResult parentRenamed;
  // Runs when the box has been up and before the purge continues, which is the moment a swap would
  // do harm.
  host.afterBox = [&](const std::string&) {
    // What someone would do while the user reads the notice: move the directory away and put
    // a link to another one in its place.
    renamed = host.Rename("C:\\Parent\\App", "C:\\Parent\\Old");
    parentRenamed = host.Rename("C:\\Parent", "C:\\Moved");
    // Reached only if the rename worked. The purge would then find a link to C:\Other where its
    // directory had been.
    if (renamed) host.AddLink("C:\\Parent\\App", "C:\\Other");
  };
  RunState state;
  // Calls the purge directly, so no question is asked and the one box is the notice about
  // busy.dll.
  const PurgeResult result = PurgeDirectory(host, state, "C:\\Parent\\App");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(renamed.error, kErrorSharingViolation);
  // Holding the directory also has to pin the folder above it; otherwise moving C:\Parent would
  // change what the same path means.
  EXPECT_EQ(parentRenamed.error, kErrorSharingViolation);
  // a.txt and z.txt are counted; busy.dll stays, and so does the directory that contains it.
  EXPECT_EQ(result.deleted, 2);
  EXPECT_FALSE(host.Exists("C:\\Parent\\App\\z.txt"));  // deleted after the notice, where it was
  EXPECT_TRUE(host.Exists("C:\\Parent\\App\\busy.dll"));
  EXPECT_TRUE(host.Exists("C:\\Other\\keep.txt"));
  EXPECT_EQ(host.HeldDirectories(), 0u);
}

}  // namespace
}  // namespace axsetup
