"""The runner's module graph, written once: every folder of runner/ but include/ is a module (a
library of its own), listed here with the modules whose headers it may include. Every module
may also include the public headers (include/runner) and the platform layer.

Read by the Bazel rules (bazel/copts.bzl: deps and visibility), by the CMake build
(cmake/IntakeRunnerModules.cmake: the module libraries and what they link) and by the include
check (cmake/IntakeCheckLayering.cmake), which fails on a folder missing here. CMake reads this
file by a pattern: one module a line, in the shape below, each after the modules it uses (so
the graph has no cycle). The README's "Map of the folders" draws it.
"""

RUNNER_MODULES = {
    "model": [],
    "cli": ["model"],
    "term": [],
    "report": ["model", "term"],
    "history": ["model"],
    "driver": ["model", "cli", "history"],
    "public": ["driver"],
    "entry": ["model", "cli", "term", "report", "driver", "public"],
}
