// A suite that reaches past the public headers into the driver: its build must fail.
#include "runner/driver/run.hpp"
#include "runner/entry.hpp"

int main(int argc, char** argv) { return runner::test_main_static(argc, argv, nullptr, 0); }
