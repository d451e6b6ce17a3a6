"""Compiler options of the project's own targets, as cmake/IntakeWarnings.cmake sets them, and
the shape of a runner module."""

load("//runner:modules.bzl", "RUNNER_MODULES")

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

def intake_runner_module(name):
    """One module of the runner, in the package runner/<name>: its sources and its own headers
    (include/runner/<name>/). What it depends on and which packages see it come from the module
    table, runner/modules.bzl: a module is visible only to the modules that use it, so an edge
    that is not in the table fails when the build is analysed. Every module depends on the
    public headers and the platform layer; the module no other uses is the composition root,
    which //runner wraps."""
    if native.package_name() != "runner/" + name:
        fail("the runner module %s belongs in the package runner/%s" % (name, name))
    if name not in RUNNER_MODULES:
        fail("runner/%s is not a module of runner/modules.bzl" % name)
    users = [user for user, uses in RUNNER_MODULES.items() if name in uses]
    native.cc_library(
        name = name,
        srcs = native.glob(["*.cpp"]),
        hdrs = native.glob(["include/runner/%s/*.hpp" % name], allow_empty = True),
        copts = INTAKE_COPTS,
        strip_include_prefix = "include",
        visibility = ["//runner/%s:__pkg__" % user for user in users] if users else ["//runner:__pkg__"],
        deps = ["//platform", "//runner:api"] + ["//runner/%s" % used for used in RUNNER_MODULES[name]],
    )
