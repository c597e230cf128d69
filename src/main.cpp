#include "app.hpp"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return kelvo::start(); }
#else
int main() { return kelvo::start(); }
#endif
