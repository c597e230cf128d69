/*
 * Both platform entry points pass run_program the native event loop factory and return its result.
 */
#include "shell/native_event_loop.hpp"
#include "startup.hpp"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return kelvo::run_program(kelvo::shell::make_native_event_loop); }
#else
int main() { return kelvo::run_program(kelvo::shell::make_native_event_loop); }
#endif
