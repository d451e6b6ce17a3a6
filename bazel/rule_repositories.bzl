"""The rule repositories Bazel fetches for every C++ test build, online or from bazel/offline.

Bazel 4.2.3 declares rules_cc, rules_java and remote_coverage_tools itself, to be downloaded.
Declared here first, ours take their place: with INTAKE_BAZEL_OFFLINE set in the repository
environment (`--repo_env`, as `--config=offline` does) a repository is the stand-in folder of
bazel/offline; otherwise it is the very archive Bazel's own declaration names (same addresses,
same checksum, same prefix), so a build with network access gets exactly what it would without
this file. --override_repository would say the same, but this Bazel takes only absolute paths
there, and a .bazelrc cannot name this tree's.
"""

def _rule_repository_impl(ctx):
    # The stand-ins are this repository's, also when another workspace declares them through
    # bazel/consumer.bzl: a Label made in this file is resolved in the repository it belongs to.
    if ctx.os.environ.get("INTAKE_BAZEL_OFFLINE", "") not in ("", "0"):
        stand_in = ctx.path(Label("//bazel:BUILD.bazel")).dirname.get_child("offline").get_child(ctx.name)
        if not stand_in.exists:
            fail("no offline stand-in for @%s at %s" % (ctx.name, stand_in))
        for entry in stand_in.readdir():
            ctx.symlink(entry, entry.basename)
        return
    ctx.download_and_extract(
        url = ctx.attr.urls,
        sha256 = ctx.attr.sha256,
        stripPrefix = ctx.attr.strip_prefix,
    )
    if not ctx.path("WORKSPACE").exists:
        ctx.file("WORKSPACE", 'workspace(name = "%s")\n' % ctx.name)

rule_repository = repository_rule(
    implementation = _rule_repository_impl,
    attrs = {
        "sha256": attr.string(mandatory = True),
        "strip_prefix": attr.string(),
        "urls": attr.string_list(mandatory = True),
    },
    environ = ["INTAKE_BAZEL_OFFLINE"],
)

def rule_repositories():
    """Declares the three repositories, as Bazel 4.2.3's own defaults do."""
    rule_repository(
        name = "rules_cc",
        sha256 = "d0c573b94a6ef20ef6ff20154a23d0efcb409fb0e1ff0979cec318dfe42f0cdd",
        strip_prefix = "rules_cc-b1c40e1de81913a3c40e5948f78719c28152486d",
        urls = [
            "https://mirror.bazel.build/github.com/bazelbuild/rules_cc/archive/b1c40e1de81913a3c40e5948f78719c28152486d.zip",
            "https://github.com/bazelbuild/rules_cc/archive/b1c40e1de81913a3c40e5948f78719c28152486d.zip",
        ],
    )
    rule_repository(
        name = "rules_java",
        sha256 = "bc81f1ba47ef5cc68ad32225c3d0e70b8c6f6077663835438da8d5733f917598",
        strip_prefix = "rules_java-7cf3cefd652008d0a64a419c34c13bdca6c8f178",
        urls = [
            "https://mirror.bazel.build/github.com/bazelbuild/rules_java/archive/7cf3cefd652008d0a64a419c34c13bdca6c8f178.zip",
            "https://github.com/bazelbuild/rules_java/archive/7cf3cefd652008d0a64a419c34c13bdca6c8f178.zip",
        ],
    )
    rule_repository(
        name = "remote_coverage_tools",
        sha256 = "cd14f1cb4559e4723e63b7e7b06d09fcc3bd7ba58d03f354cdff1439bd936a7d",
        urls = [
            "https://mirror.bazel.build/bazel_coverage_output_generator/releases/coverage_output_generator-v2.5.zip",
        ],
    )
