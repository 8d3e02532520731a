// The host on Win32, the progress window: a modeless dialog on a thread of its own, with the
// system's progress bar.
// Layering: the Win32 side of host/window.h; only src/host/win32_*.cpp include <windows.h>.
//
// Why it is built so:
//   - its own thread: the work never waits for the window nor pumps its messages (under Wine
//     each look at the queue is a round trip to the server), and the window stays alive while
//     the work waits for a registration program;
//   - boxes shown while it is up are shown by its thread, owned by it: the work's thread waits
//     for the answer, and the window is repainted under the box;
//   - it takes orders (a box, its end) only from this process's memory, woken by an event:
//     any program of the desktop can post to a thread, and Windows' UIPI stops only those of a
//     lower integrity (under Wine nothing does);
//   - comctl32 comes from the system directory, loaded only once the window is due, and its
//     classes through InitCommonControlsEx (Windows registers them only then; Wine on loading);
//     no manifest asks for version 6, so the other boxes keep their look;
//   - the template is built here with DS_SHELLFONT, so that user32 makes the dialog font, one
//     that shows Chinese under any code page, with no import of gdi32.
// Observed under Wine (relied on by the tests): the window appears on the display within a few
// milliseconds of being made, and its progress bar answers PBM_GETPOS from other processes; a
// WM_QUIT posted to a thread closes the box it shows, which returns IDOK even for Yes/No.
#include "host/win32_support.h"
// After windows.h, which it builds on.
#include <commctrl.h>

namespace axsetup {

namespace {

constexpr UINT_PTR kTickTimer = 1;

// The controls, in the order a screen reader meets them: each text names what follows it.
enum : WORD { kDirLabel = 100, kDir, kBar, kFileLabel, kFile };

struct BoxRequest {
  const WideText* text;
  const WideText* caption;
  unsigned style;
  int answer;
  HANDLE answered;
};

}  // namespace

// Orders reach the window's thread only through this, in the process's memory: a thread
// message can come from any program of the desktop, and one posted while a box is up is lost in
// the box's own loop. The work waits for each box's answer, so one request at a time is the
// whole queue. Exchanged atomically rather than under a lock: a thread ended from outside while
// it held a lock would hang the work for good.
struct ProgressSession {
  ProgressTexts texts;
  ProgressCounters* counters = nullptr;
  unsigned delayMs = 0;
  UniqueKernelHandle thread;
  UniqueKernelHandle wake;                    // set with each order
  std::atomic<BoxRequest*> request{nullptr};  // a box to show, until the thread takes it
  std::atomic<bool> ending{false};  // the work has ended: the only end of the thread's loop
  // The window thread's own.
  HWND window = nullptr;
  bool unavailable = false;  // the progress bar could not be had: boxes go unowned
  int position = -1;
};

namespace {

// A dialog template in memory (DLGTEMPLATEEX): DS_SHELLFONT takes effect only in this form.
class Template {
 public:
  Template(DWORD style, short cx, short cy) {
    Add(1);       // version
    Add(0xFFFF);  // extended
    AddDword(0);  // help id
    AddDword(0);  // extended style
    AddDword(style);
    count_ = words_.size();
    Add(0);  // items, counted as they come
    Add(0);
    Add(0);
    Add(static_cast<WORD>(cx));
    Add(static_cast<WORD>(cy));
    Add(0);  // no menu
    Add(0);  // the dialog class
    Add(0);  // no title: set with the texts
    Add(8);  // points
    Add(FW_NORMAL);
    Add(DEFAULT_CHARSET << 8);  // not italic
    AddText(L"MS Shell Dlg");
  }
  void Item(WORD id, const wchar_t* className, WORD atom, DWORD style, short x, short y, short cx,
            short cy) {
    while (words_.size() % 2) Add(0);  // on a DWORD
    AddDword(0);                       // help id
    AddDword(0);                       // extended style
    AddDword(style | WS_CHILD | WS_VISIBLE);
    Add(static_cast<WORD>(x));
    Add(static_cast<WORD>(y));
    Add(static_cast<WORD>(cx));
    Add(static_cast<WORD>(cy));
    AddDword(id);
    if (className) {
      AddText(className);
    } else {
      Add(0xFFFF);
      Add(atom);
    }
    Add(0);  // no title
    Add(0);  // no creation data
    ++words_[count_];
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Add(WORD word) { words_.push_back(word); }
  void AddDword(DWORD value) {
    Add(LOWORD(value));
    Add(HIWORD(value));
  }
  void AddText(const wchar_t* text) {
    while (*text) Add(static_cast<WORD>(*text++));
    Add(0);
  }
  std::vector<WORD> words_;
  std::size_t count_ = 0;
};

constexpr WORD kStaticAtom = 0x0082;

void Tick(ProgressSession& session) {
  const ProgressView view = ReadProgress(*session.counters);
  if (view.position != session.position) {
    session.position = view.position;
    SendDlgItemMessageW(session.window, kBar, PBM_SETPOS, static_cast<WPARAM>(view.position), 0);
  }
  if (view.nameChanged) SetDlgItemTextW(session.window, kFile, Wide(view.name).data());
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* session = reinterpret_cast<ProgressSession*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      session = reinterpret_cast<ProgressSession*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      session->window = window;
      const ProgressTexts& texts = session->texts;
      SetWindowTextW(window, Wide(texts.caption).data());
      SetDlgItemTextW(window, kDirLabel, Wide(texts.directoryLabel).data());
      SetDlgItemTextW(window, kDir, Wide(texts.directory).data());
      SetDlgItemTextW(window, kFileLabel, Wide(texts.fileLabel).data());
      SendDlgItemMessageW(window, kBar, PBM_SETRANGE32, 0, kProgressRange);
      SetTimer(window, kTickTimer, kProgressTickMs, nullptr);
      Tick(*session);
      return FALSE;  // nothing in it takes the focus
    }
    case WM_TIMER:
      if (session && wParam == kTickTimer) Tick(*session);
      return TRUE;
    case WM_CLOSE:  // nothing that is gone can be put back: the work goes on to its end
      return TRUE;
    case WM_COMMAND:  // Escape comes as IDCANCEL: ignored the same way
      return TRUE;
    case WM_QUERYENDSESSION:  // never holds a logoff up
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

// Loads the system's progress bar and makes the window; unavailable when either fails.
void MakeWindow(ProgressSession& session) {
  if (session.window || session.unavailable) return;
  session.unavailable = true;
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const WideText library = Wide(Narrow(system, length) + "\\comctl32.dll");
  const HMODULE comctl = LoadLibraryW(library.data());
  if (!comctl) return;
  using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<InitControls>(
      reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  if (!init || !init(&classes)) return;
  // Dialog units: a row of text is 8 high.
  Template dialog(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_CENTER | DS_SHELLFONT,
                  260, 80);
  dialog.Item(kDirLabel, nullptr, kStaticAtom, SS_LEFT | SS_NOPREFIX, 7, 7, 246, 8);
  dialog.Item(kDir, nullptr, kStaticAtom, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 7, 18, 246, 8);
  dialog.Item(kBar, PROGRESS_CLASSW, 0, 0, 7, 32, 246, 11);
  dialog.Item(kFileLabel, nullptr, kStaticAtom, SS_LEFT | SS_NOPREFIX, 7, 50, 246, 8);
  dialog.Item(kFile, nullptr, kStaticAtom, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 7, 61, 246, 8);
  if (CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr, DialogProc,
                                 reinterpret_cast<LPARAM>(&session))) {
    session.unavailable = false;
  }
}

void ShowBox(ProgressSession& session, BoxRequest& request) {
  MakeWindow(session);                // a box means the work is not ending within the delay
  if (session.window) Tick(session);  // what the work stopped at, under the box
  // A WM_QUIT from anyone closes the box without an answer: 0, or IDOK under Wine even for
  // Yes/No. The caller takes any answer but IDYES as No, and any at all as seen.
  request.answer =
      MessageBoxW(session.window, request.text->data(), request.caption->data(), request.style);
  SetEvent(request.answered);
}

DWORD WINAPI WindowThread(void* parameter) {
  ProgressSession& session = *static_cast<ProgressSession*>(parameter);
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // A thread message carries nothing, and a WM_QUIT ends nothing: anyone on the desktop may
      // post them. Dispatched, a WM_TIMER's lParam would even be called.
      if (!message.hwnd || message.message == WM_QUIT) continue;
      if (session.window && IsDialogMessageW(session.window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (session.ending) break;  // the loop's only end
    if (BoxRequest* request = session.request.exchange(nullptr)) {
      ShowBox(session, *request);
      continue;
    }
    DWORD waitMs = INFINITE;
    if (!session.window && !session.unavailable) {
      const DWORD waited = GetTickCount() - start;
      if (waited >= session.delayMs) {
        MakeWindow(session);
        continue;
      }
      waitMs = session.delayMs - waited;
    }
    HANDLE wake = session.wake.get();
    MsgWaitForMultipleObjectsEx(1, &wake, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  if (session.window) DestroyWindow(session.window);
  return 0;
}

}  // namespace

void ProgressSessionEnd::operator()(ProgressSession* session) const {
  session->ending = true;
  SetEvent(session->wake.get());
  // Freed only once the thread has ended: it reads the session to its last act.
  WaitForSingleObject(session->thread.get(), INFINITE);
  delete session;
}

int ShowBoxOverWindow(ProgressSession& session, const WideText& text, const WideText& caption,
                      unsigned style) {
  UniqueKernelHandle answered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  BoxRequest request = {&text, &caption, style, 0, answered.get()};
  if (answered) {
    session.request = &request;
    // Without the wake the thread still takes it at its next tick or message.
    SetEvent(session.wake.get());
    // With the thread's handle: a window thread that is gone (ended from outside) never answers,
    // and the box is shown unowned instead.
    const HANDLE waits[] = {answered.get(), session.thread.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return request.answer;
    session.request = nullptr;  // not taken, or by a thread that is gone
  }
  return MessageBoxW(nullptr, text.data(), caption.data(), style);
}

void Win32Host::OpenProgressWindow(const ProgressTexts& texts, ProgressCounters& counters,
                                   unsigned delayMs) {
  if (window_) return;
  std::unique_ptr<ProgressSession> session(new ProgressSession);
  session->texts = texts;
  session->counters = &counters;
  session->delayMs = delayMs;
  session->wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!session->wake) return;
  session->thread.reset(CreateThread(nullptr, 0, WindowThread, session.get(), 0, nullptr));
  if (!session->thread) return;
  window_.reset(session.release());
}

void Win32Host::CloseProgressWindow() { window_.reset(); }

}  // namespace axsetup
