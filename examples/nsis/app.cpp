// The sample's program: a window that says what it is, standing for the product itself.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Sample App", L"Sample App", MB_OK);
  return 0;
}
