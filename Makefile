# The front door. `make run` and `make test` install what they need on a fresh Debian machine.
PROGRAM ?= smsdesk
JOBS ?= $(shell nproc)

.PHONY: run test check format dist screenshots build build-win64 build-win32 setup setup-check \
	setup-test setup-i686 clean

run: setup build
	scripts/run.sh $(PROGRAM)

# The formatting; the native tests of the code free of Windows headers, and a short run of
# fuzzing its SMPP decoder, session and receipts and the other readers (scripts/fuzz.sh, each
# target for its own seconds: docs/testing.md); then the same tests on both
# builds: x86_64 under 64-bit Wine, then i686 (the release) under 32-bit Wine
# (scripts/with-wine.sh --i686). All run even when one fails.
test: setup-test setup-i686 format build
	@status=0; \
	scripts/native-test.sh || status=1; \
	scripts/fuzz.sh || status=1; \
	scripts/with-wine.sh ctest --preset win64 || status=1; \
	scripts/with-wine.sh --i686 ctest --preset win32 || status=1; \
	exit $$status

# The quick loop: the formatting, the x86_64 build, and its unit and window tests.
check: setup-check format build-win64
	scripts/with-wine.sh ctest --preset win64 -L '^(unit|window)$$' -j $(JOBS)

# Fails on a C++ file that clang-format would change (scripts/check-format.sh).
format:
	scripts/check-format.sh

# The release zips and installer packages in dist/, from both builds (scripts/dist.sh).
dist: setup-test build
	scripts/dist.sh

# The pictures in docs/screenshots/, on a virtual display of their own (scripts/screenshots.sh).
screenshots: setup-test build-win64
	scripts/screenshots.sh

setup:
	scripts/setup.sh

setup-check:
	scripts/setup.sh check

setup-test:
	scripts/setup.sh test

# The 32-bit runner in build/i686-runner (made once); without it the i686 tests are skipped.
setup-i686:
	@scripts/setup-i686.sh || echo "make: no 32-bit runner: the i686 tests will be skipped" >&2

build: build-win64 build-win32

build-win64:
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 -j $(JOBS)

build-win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

clean:
	rm -rf build
