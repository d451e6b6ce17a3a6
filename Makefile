# Thin wrapper for the two commands of the README.
.PHONY: run test bench

# Build the intake suite and run it against the stand-in zarn.
run:
	scripts/install-deps
	cmake --preset release
	cmake --build --preset release
	build/release/bin/new_alarm_intake

# Build and run every test: Release, Debug under ASan+UBSan, Debug under ThreadSanitizer, the
# Windows build under wine, and a short run of every fuzz target.
test:
	scripts/run-tests

# Build in Release and run every benchmark: one table of each figure against its floor or
# GoogleTest, min / median / max over repetitions (bench/run_bench.cpp says how).
bench:
	scripts/install-deps
	cmake --preset release
	cmake --build --preset release --target intake_benchmarks
	build/release/bin/intake_bench
