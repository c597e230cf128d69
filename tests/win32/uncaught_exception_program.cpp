// Throws what nothing catches, as a program whose handler failed would.
#include <stdexcept>

int main() { throw std::runtime_error("the device list could not be read"); }
