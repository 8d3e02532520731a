// The Win32 host's progress window under the system's own rules: the progress bar comes from the
// system's comctl32, loaded only once the window is due, and the window keeps to its rules until
// it is closed.
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <commctrl.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace axsetup
