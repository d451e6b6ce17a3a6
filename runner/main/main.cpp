// The main of the `main` library (IntakeRunner::main, //runner/main): a suite that links it
// writes no main of its own, and every test declared in its files runs.

#include "runner/declare.hpp"

int main(int argc, char** argv) { return runner::test_main(argc, argv); }
