// The host on Win32: each operation is one wide system call, or a few to read a result in full,
// defined in the file of its concern (see host/host.h).
// Layering: the Win32 side of the host; only src/host/win32_*.cpp and the entry point include
// <windows.h>. Texts are converted at this boundary and nowhere else (host/win32_support.h):
// WTF-8 inside, UTF-16 for Windows.
#include "host/win32_host.h"

#include "host/win32_support.h"

namespace axsetup {

WideText Wide(const std::string& text) { return ToUtf16<wchar_t>(text); }
std::string Narrow(const wchar_t* units, std::size_t count) { return FromUtf16(units, count); }
std::string Narrow(const wchar_t* units) { return Narrow(units, std::wcslen(units)); }

HostResult Checked(BOOL succeeded) { return HostResult{succeeded ? 0u : LastError()}; }

std::unique_ptr<Host> MakeWin32Host() { return std::make_unique<Win32Host>(); }

}  // namespace axsetup
