// What the Windows program says of an exception nothing caught, in place of the C++ library's verbose
// handler: that one demangles the exception's type name, and so links the whole demangler (about 45 KB)
// into the program. This says what the exception itself says, then aborts as the library's does.
//
// Compiled into each program rather than a library: defined ahead of the C++ library, it is the one the
// linker keeps, and the library's is never pulled in.

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  // A handler that ends up here again (a what() that throws) aborts at once.
  if (!terminating) {
    terminating = true;
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "terminate called after an exception nothing caught: %s\n", error.what());
      } catch (...) {
        std::fputs("terminate called after an exception nothing caught\n", stderr);
      }
    } else {
      std::fputs("terminate called without an active exception\n", stderr);
    }
    std::fflush(stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
