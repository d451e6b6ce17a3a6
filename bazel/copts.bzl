"""Compiler options of the project's own targets, as cmake/IntakeWarnings.cmake sets them."""

# C++20 for our code; warnings on and fatal, -Wno-sign-conversion as in the CMake build. The
# CMake build's -Wno-restrict is for GCC 12 at -O3; Bazel's `-c opt` is -O2, where this code
# builds without it (`bazel build -c opt //...`), and plain `bazel test` does not optimise.
INTAKE_COPTS = [
    "-std=c++20",
    "-Wall",
    "-Wextra",
    "-Wpedantic",
    "-Wshadow",
    "-Wconversion",
    "-Wno-sign-conversion",
    "-Werror",
]
