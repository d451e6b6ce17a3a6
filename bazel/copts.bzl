"""Compiler options of the project's own targets, as cmake/IntakeWarnings.cmake sets them, and
the shape of a runner module."""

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

def intake_runner_module(name, deps = [], used_by = []):
    """One module of the runner, in the package runner/<name>: its sources, its own headers
    (include/runner/<name>/), the labels it depends on, and the packages that may depend on it,
    which are the only ones that see it."""
    native.cc_library(
        name = name,
        srcs = native.glob(["*.cpp"]),
        hdrs = native.glob(["include/runner/%s/*.hpp" % name]),
        copts = INTAKE_COPTS,
        strip_include_prefix = "include",
        visibility = ["%s:__pkg__" % package for package in used_by],
        deps = deps,
    )
