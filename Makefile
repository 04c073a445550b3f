# make run   build the firmware image and the simulator alone, and run the simulator on the default platform
# make test  build every preset and run every test of the host, sanitize and fuzz builds
# make fuzz  a long fuzzing campaign of every target (FUZZ_SECONDS each, FUZZ_WORKERS workers)
# make coverage  the driver's coverage report (summary printed, HTML in build/coverage/report/)
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

.PHONY: run test fuzz coverage deps run-deps configure build clean

deps:
	@bash scripts/ensure-deps.sh test

run-deps:
	@bash scripts/ensure-deps.sh run

# The host tree of a fresh clone is configured without its tests for `make
# run`; `make test` turns them on (the objects built so far stay valid).
configure: deps
	@cmake --preset host -DWITH_TESTS=ON >/dev/null
	@for p in firmware sanitize fuzz; do cmake --preset $$p >/dev/null || exit 1; done

build: configure
	@cmake --build --preset firmware -j $(JOBS)
	@cmake --build --preset host -j $(JOBS)
	@cmake --build --preset sanitize -j $(JOBS)
	@cmake --build --preset fuzz -j $(JOBS)

run: run-deps
	@cmake --preset firmware >/dev/null && cmake --build --preset firmware -j $(JOBS) --target PlatformTablesDxe
	@if [ -f build/host/CMakeCache.txt ]; then cmake --preset host >/dev/null; \
	 else cmake --preset host -DWITH_TESTS=OFF >/dev/null; fi
	@cmake --build --preset host -j $(JOBS) --target platsim
	@build/bin/platsim
	@echo
	@echo "firmware image: build/bin/PlatformTablesDxe.efi ($$(stat -c %s build/bin/PlatformTablesDxe.efi) bytes)"
	@echo "example scenarios: scenarios/*.json, e.g. build/bin/platsim scenarios/bringup_story.json"
	@echo "what a scenario can call and set: build/bin/platsim --list-ops, --list-devices, --help"

# ctest shows a skipped test as "Skipped" alone: the reasons follow each run.
test: build
	@status=0; \
	for p in host sanitize fuzz; do \
	  ctest --preset $$p -j $(JOBS) || status=1; \
	  bash scripts/skip_reasons.sh build/$$p; \
	done; \
	exit $$status

FUZZ_SECONDS ?= 900
FUZZ_WORKERS ?= 2
fuzz: deps
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS)
	@bash fuzz/campaign.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# The driver's line, branch and function coverage from the host suite.
coverage: deps
	@JOBS=$(JOBS) bash scripts/coverage.sh

clean:
	rm -rf build
