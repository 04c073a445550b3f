# make run   build the firmware image and the simulator alone, and run the simulator on the default platform
# make test  build the firmware, host and fuzz presets and run their tests: every suite in the host
#            build; the driver's and the image runner's suites and the fuzz smoke runs under the sanitizers
# make sanitize  every suite of the host build again under the sanitizers (g++ ASan and UBSan)
# make fuzz  a long fuzzing campaign of every target (FUZZ_SECONDS each, FUZZ_WORKERS workers)
# make coverage  the driver's coverage report (summary printed, HTML in build/coverage/report/)
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

.PHONY: run test sanitize fuzz coverage deps run-deps configure build clean

deps:
	@bash scripts/ensure-deps.sh test

run-deps:
	@bash scripts/ensure-deps.sh run

# The host tree of a fresh clone is configured without its tests for `make
# run`; `make test` turns them on (the objects built so far stay valid).
configure: deps
	@cmake --preset host -DWITH_TESTS=ON >/dev/null
	@for p in firmware fuzz; do cmake --preset $$p >/dev/null || exit 1; done

# The host and fuzzing trees build side by side, so that neither tree's last
# links leave cores idle.
build: configure
	@cmake --build --preset firmware -j $(JOBS)
	@cmake --build --preset host -j $(JOBS) & host=$$!; \
	 cmake --build --preset fuzz -j $(JOBS); fuzz=$$?; \
	 wait $$host && exit $$fuzz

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
	for p in host fuzz; do \
	  ctest --preset $$p -j $(JOBS) || status=1; \
	  bash scripts/skip_reasons.sh build/$$p; \
	done; \
	exit $$status

sanitize: deps
	@cmake --preset firmware >/dev/null && cmake --build --preset firmware -j $(JOBS)
	@cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS); status=$$?; bash scripts/skip_reasons.sh build/sanitize; exit $$status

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
