#include "app.hpp"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return kelvo::run_program(); }
#else
int main() { return kelvo::run_program(); }
#endif
