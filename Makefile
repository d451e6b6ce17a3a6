# Thin wrapper for the two commands of the README.
.PHONY: run test bench

# Build the intake suite and run it against the stand-in zarn. Only what that needs: the
# compiler and build tools are installed, and only the suite and zarn are built (the tests'
# and benchmarks' libraries may be missing; their targets are then left out).
run:
	scripts/install-deps run
	cmake --preset release -DINTAKE_TESTS_OPTIONAL=ON
	cmake --build --preset release --target new_alarm_intake zarn
	build/release/bin/new_alarm_intake

# Build and run every test: Release, Debug under ASan+UBSan, Debug under ThreadSanitizer, the
# Windows build under wine, the Bazel build, and a short run of every fuzz target.
test:
	scripts/run-tests

# Build in Release and run every benchmark: one table of each figure against its floor or
# GoogleTest, min / median / max over repetitions (bench/run_bench.cpp says how).
bench:
	scripts/install-deps
	cmake --preset release -DINTAKE_TESTS_OPTIONAL=OFF
	cmake --build --preset release --target intake_benchmarks
	build/release/bin/intake_bench
