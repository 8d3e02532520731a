// The Win32 host's progress window under the system's own rules: the progress bar comes from the
// system's comctl32, loaded only once the window is due, and the window keeps to its rules until
// it is closed.
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "host/win32_host.h"

namespace axsetup {
namespace {

const wchar_t kCaption[] = L"progress window test";

struct Found {
  HWND window = nullptr;
};

BOOL CALLBACK FindOwn(HWND window, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t caption[64] = L"";
  GetWindowTextW(window, caption, 64);
  if (pid != GetCurrentProcessId() || std::wcscmp(caption, kCaption) != 0) return TRUE;
  reinterpret_cast<Found*>(param)->window = window;
  return FALSE;
}

// Waits up to 5 s for what a window thread does on its own time.
template <typename Predicate>
bool Within5s(Predicate predicate) {
  for (int i = 0; i < 500; ++i) {
    if (predicate()) return true;
    Sleep(10);
  }
  return false;
}

std::wstring TextOf(HWND control) {
  wchar_t text[256] = L"";
  SendMessageW(control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

TEST(Win32ProgressWindow, HasTheSystemsBarShowsTheCountsAndGoesOnlyWhenClosed) {
  EXPECT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr);  // nothing loads it beforehand
  const std::unique_ptr<Host> host = MakeWin32Host();
  ProgressCounters counters;
  ProgressTexts texts;
  texts.caption = "progress window test";
  texts.directoryLabel = "正在卸载以下目录中的所有内容：";
  texts.directory = "C:\\App";
  texts.fileLabel = "正在删除：";
  host->OpenProgressWindow(texts, counters, 0);
  Found found;
  ASSERT_TRUE(Within5s([&] {
    EnumWindows(FindOwn, reinterpret_cast<LPARAM>(&found));
    return found.window != nullptr;
  }));
  const HWND window = found.window;
  EXPECT_NE(GetModuleHandleW(L"comctl32.dll"), nullptr);
  // InitCommonControlsEx registered the bar's class: the dialog could make it.
  const HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), kProgressRange);
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU, 0);  // no close box
  const HWND dirText = GetDlgItem(window, 101);
  const HWND fileText = GetDlgItem(window, 104);
  EXPECT_EQ(TextOf(dirText), L"C:\\App");

  // Its first reading asked for a name: the next step gives it.
  counters.total = 4;
  counters.Step("f1.dat");
  counters.Step("f2.dat");
  EXPECT_TRUE(Within5s([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) == kProgressRange / 2; }));
  EXPECT_TRUE(Within5s([&] { return TextOf(fileText) == L"f1.dat"; }));

  // Neither a request to close nor a logoff's question ends it; the logoff is not held up.
  SendMessageW(window, WM_CLOSE, 0, 0);
  SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_NE(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 0);

  host->CloseProgressWindow();
  EXPECT_FALSE(IsWindow(window));
}

// Answers the next box of this process with a caption, from a thread of its own: by its button,
// or by a WM_QUIT to the box's thread, as any program may post one; owner is the box's owner.
struct BoxAnswer {
  const wchar_t* caption;
  int button;  // 0: a WM_QUIT instead
  HWND owner = nullptr;
  bool seen = false;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto* answer = reinterpret_cast<BoxAnswer*>(param);
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &pid);
  wchar_t caption[64] = L"";
  wchar_t className[16] = L"";
  GetWindowTextW(window, caption, 64);
  GetClassNameW(window, className, 16);
  if (pid != GetCurrentProcessId() || std::wcscmp(caption, answer->caption) != 0 ||
      std::wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window)) {
    return TRUE;
  }
  answer->seen = true;
  answer->owner = GetWindow(window, GW_OWNER);
  if (answer->button) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer->button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, answer->button)));
  } else {
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
  }
  return FALSE;
}

DWORD WINAPI AnswerBox(void* param) {
  auto* answer = static_cast<BoxAnswer*>(param);
  // Up to a minute: a box that nobody answers would hold the test up for good.
  for (int i = 0; i < 6000 && !answer->seen; ++i) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(answer));
    if (!answer->seen) Sleep(10);
  }
  return 0;
}

// Shows a box through the host while answer answers it; returns the box's answer.
int ShowAnswered(Host& host, const char* text, unsigned style, BoxAnswer& answer) {
  HANDLE thread = CreateThread(nullptr, 0, AnswerBox, &answer, 0, nullptr);
  const int result = host.MessageBox(text, "box test", style);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return result;
}

struct Win32ProgressWindowOrders : ::testing::Test {
  std::unique_ptr<Host> host = MakeWin32Host();
  ProgressCounters counters;
  HWND window = nullptr;
  DWORD thread = 0;
  void SetUp() override {
    ProgressTexts texts;
    texts.caption = "progress window test";
    host->OpenProgressWindow(texts, counters, 0);
    Found found;
    ASSERT_TRUE(Within5s([&] {
      EnumWindows(FindOwn, reinterpret_cast<LPARAM>(&found));
      return found.window != nullptr;
    }));
    window = found.window;
    thread = GetWindowThreadProcessId(window, nullptr);
  }
};

TEST_F(Win32ProgressWindowOrders, TakesNoneFromOtherProgramsThreadMessages) {
  // What a foreign program may post: a box request with a pointer of its choosing, the work's
  // end, a quit. Each is taken in turn before the next box is shown.
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP + 1, 0, 0x10));
  ASSERT_TRUE(PostThreadMessageW(thread, WM_APP + 2, 0, 0));
  ASSERT_TRUE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageW(window, WM_QUIT, 0, 0));
  BoxAnswer ok = {L"box test", IDOK};
  EXPECT_EQ(ShowAnswered(*host, "notice", MB_OK, ok), IDOK);
  EXPECT_EQ(ok.owner, window);  // the window's thread lives and owns the box
  EXPECT_TRUE(IsWindow(window));
  host->CloseProgressWindow();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32ProgressWindowOrders, ABoxClosedWithoutAnAnswerIsNoAndTheWindowStays) {
  BoxAnswer quit = {L"box test", 0};
  EXPECT_NE(ShowAnswered(*host, "question", MB_YESNO, quit), IDYES);
  EXPECT_EQ(quit.owner, window);
  // The quit the box passed on ended nothing: the next box is the window's again.
  BoxAnswer yes = {L"box test", IDYES};
  EXPECT_EQ(ShowAnswered(*host, "question", MB_YESNO, yes), IDYES);
  EXPECT_EQ(yes.owner, window);
  EXPECT_TRUE(IsWindow(window));
}

// The threads of this process.
std::vector<DWORD> OwnThreads() {
  std::vector<DWORD> threads;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return threads;
}

TEST(Win32ProgressWindowGone, ANoticeIsShownUnownedOnceTheWindowsThreadIsGone) {
  const std::unique_ptr<Host> host = MakeWin32Host();
  ProgressCounters counters;
  const std::vector<DWORD> before = OwnThreads();
  // Not due for ten minutes: its thread waits, holding nothing, when it is ended from outside
  // (ended inside a system call, it could take the system's own locks with it).
  host->OpenProgressWindow(ProgressTexts(), counters, 600000);
  DWORD thread = 0;
  ASSERT_TRUE(Within5s([&] {
    for (const DWORD id : OwnThreads()) {
      if (std::find(before.begin(), before.end(), id) == before.end()) thread = id;
    }
    return thread != 0;
  }));
  Sleep(500);  // into its wait
  HANDLE handle = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, thread);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(TerminateThread(handle, 0));  // as another program with the right may
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  BoxAnswer ok = {L"box test", IDOK};
  EXPECT_EQ(ShowAnswered(*host, "notice", MB_OK, ok), IDOK);
  EXPECT_TRUE(ok.seen);
  EXPECT_EQ(ok.owner, nullptr);
  host->CloseProgressWindow();  // does not wait for a thread that is gone
}

}  // namespace
}  // namespace axsetup
