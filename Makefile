# Thin wrapper for the two commands of the README.
.PHONY: run test

# Build the intake suite and run it against the stand-in zarn.
run:
	scripts/install-deps
	cmake --preset release
	cmake --build --preset release
	build/release/bin/new_alarm_intake

# Build and run every test: Release, Debug under ASan+UBSan, and the Windows build under wine.
test:
	scripts/run-tests
