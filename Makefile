# make run   build everything and run the simulator on the default platform
# make test  build every preset and run every test of the host, sanitize and fuzz builds
# make fuzz  a long fuzzing campaign of every target (FUZZ_SECONDS each, FUZZ_WORKERS workers)
# make coverage  the driver's coverage report (summary printed, HTML in build/coverage/report/)
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

.PHONY: run test fuzz coverage deps configure build clean

deps:
	@bash scripts/ensure-deps.sh

configure: deps
	@for p in host firmware sanitize fuzz; do cmake --preset $$p >/dev/null || exit 1; done

build: configure
	@cmake --build --preset firmware -j $(JOBS)
	@cmake --build --preset host -j $(JOBS)
	@cmake --build --preset sanitize -j $(JOBS)
	@cmake --build --preset fuzz -j $(JOBS)

run: deps
	@cmake --preset firmware >/dev/null && cmake --build --preset firmware -j $(JOBS)
	@cmake --preset host >/dev/null && cmake --build --preset host -j $(JOBS)
	@build/bin/platsim
	@echo
	@echo "firmware image: build/bin/PlatformTablesDxe.efi ($$(stat -c %s build/bin/PlatformTablesDxe.efi) bytes)"

test: build
	@status=0; \
	ctest --preset host -j $(JOBS) || status=1; \
	ctest --preset sanitize -j $(JOBS) || status=1; \
	ctest --preset fuzz -j $(JOBS) || status=1; \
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
