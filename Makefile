# The front door. `make run` and `make test` install what they need on a fresh Debian machine.
PROGRAM ?= smsdesk
JOBS ?= $(shell nproc)

.PHONY: run test dist screenshots build build-win64 build-win32 setup setup-test clean

run: setup build
	scripts/run.sh $(PROGRAM)

test: setup-test build
	WINE_KEEPALIVE=$(CURDIR)/build/win64/tests/wine_keepalive.exe \
	  scripts/with-wine.sh ctest --preset win64

# The release zips and installer packages in dist/, from both builds (scripts/dist.sh).
dist: setup-test build
	scripts/dist.sh

# The pictures in docs/screenshots/, on a virtual display of their own (scripts/screenshots.sh).
screenshots: setup-test build-win64
	scripts/screenshots.sh

setup:
	scripts/setup.sh

setup-test:
	scripts/setup.sh test

build: build-win64 build-win32

build-win64:
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 -j $(JOBS)

build-win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

clean:
	rm -rf build
