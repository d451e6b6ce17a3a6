"""The runner from another Bazel workspace: one stanza in its WORKSPACE,

    local_repository(name = "intake", path = "/path/to/new_alarm_intake")  # or http_archive
    load("@intake//bazel:consumer.bzl", "intake_dependencies")
    intake_dependencies()

then, in a BUILD file, a suite of any number of files with no table and no main:

    load("@intake//bazel:consumer.bzl", "intake_suite")
    intake_suite(name = "my_suite", srcs = ["my_suite.cpp", "my_threads.cpp"])

Without network access, build with --repo_env=INTAKE_BAZEL_OFFLINE=1: the rule repositories
Bazel needs for C++ tests then come from this repository's bazel/offline.
"""

load(":rule_repositories.bzl", "rule_repositories")

def intake_dependencies():
    """Declares the repositories the runner's build needs, before Bazel's own defaults."""
    rule_repositories()

def intake_suite(name, srcs, deps = [], copts = [], **kwargs):
    """A cc_test on the runner: C++20 (the public headers need it) and the runner's main, which
    runs every test declared in `srcs`. Other arguments go to cc_test as they are."""
    native.cc_test(
        name = name,
        srcs = srcs,
        copts = ["-std=c++20"] + copts,
        deps = [str(Label("//runner/main"))] + deps,
        **kwargs
    )
